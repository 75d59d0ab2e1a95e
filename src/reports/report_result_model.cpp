#include "reports/report_result_model.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace reports
{

namespace
{

platform::FieldType kindOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return platform::FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return platform::FieldType::Float;
    case QMetaType::Bool:
        return platform::FieldType::Boolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return platform::FieldType::DateTime;
    default:
        return platform::FieldType::Text;
    }
}

} // namespace

ReportResultModel::ReportResultModel(QObject* parent) : GroupedRowsModel(parent) {}

void ReportResultModel::startRows(const QStringList& columns)
{
    m_names = columns;
    m_store = platform::ResultSet();
    m_typed = false;
    m_shown = 0;
    m_aside.clear();
    sourceReset();
}

void ReportResultModel::beginStore(const QVariantList& firstRow)
{
    QList<platform::ResultField> fields;
    for (int c = 0; c < m_names.size(); ++c)
        fields.append({m_names.at(c), kindOf(firstRow.value(c))});
    m_store.begin(fields);
    m_typed = true;
}

void ReportResultModel::appendRows(const QList<QVariantList>& rows, bool show)
{
    if (rows.isEmpty()) return;
    if (!m_typed) {
        // Each column takes the kind of its first value that is not null in this chunk.
        QVariantList first(m_names.size());
        for (const QVariantList& row : rows)
            for (int c = 0; c < m_names.size(); ++c)
                if (first[c].isNull() && !row.value(c).isNull()) first[c] = row.value(c);
        beginStore(first);
    }
    const QList<platform::ResultField>& fields = m_store.fields();
    const int columns = int(fields.size());
    int row = m_store.rowCount();
    for (const QVariantList& values : rows) {
        for (int c = 0; c < columns; ++c) {
            const QVariant v = values.value(c);
            if (v.isNull()) {
                m_store.appendNull(c);
                continue;
            }
            const platform::FieldType kind = kindOf(v);
            switch (fields.at(c).type) {
            case platform::FieldType::Integer:
                if (kind == platform::FieldType::Integer || kind == platform::FieldType::Boolean) {
                    m_store.appendInteger(c, v.toLongLong());
                    continue;
                }
                break;
            case platform::FieldType::Float:
                if (kind == platform::FieldType::Integer || kind == platform::FieldType::Float) {
                    m_store.appendFloat(c, v.toDouble());
                    continue;
                }
                break;
            case platform::FieldType::Boolean:
                if (kind == platform::FieldType::Boolean) {
                    m_store.appendBoolean(c, v.toBool());
                    continue;
                }
                break;
            case platform::FieldType::DateTime:
                if (kind == platform::FieldType::DateTime) {
                    m_store.appendDateTime(c, v.typeId() == QMetaType::QDate
                                                  ? v.toDate().startOfDay()
                                                  : v.toDateTime());
                    continue;
                }
                break;
            case platform::FieldType::Text:
                if (kind == platform::FieldType::Text) {
                    m_store.appendText(c, v.toString());
                    continue;
                }
                break;
            case platform::FieldType::Blob:
                break;
            }
            m_store.appendNull(c);
            m_aside.insert(qint64(row) * columns + c, v);
        }
        ++row;
    }
    m_store.open(row);
    if (show) showAppended();
}

void ReportResultModel::showAppended()
{
    const int from = m_shown;
    m_shown = m_store.rowCount();
    sourceRowsAppended(from);
}

QVariant ReportResultModel::sourceValue(int row, int column) const
{
    if (row < 0 || row >= m_shown || column < 0 || column >= m_store.fieldCount()) return {};
    if (m_store.isNull(row, column)) {
        if (m_aside.isEmpty()) return {};
        return m_aside.value(qint64(row) * m_store.fieldCount() + column);
    }
    return m_store.value(row, column);
}

qsizetype ReportResultModel::memoryUsed() const
{
    return m_store.memoryUsed() + m_aside.size() * qsizetype(sizeof(QVariant) * 2);
}

} // namespace reports
