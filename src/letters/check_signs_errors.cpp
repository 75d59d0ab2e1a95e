/*
 * Presents the errors of a batch check as a read-only table and builds a worksheet from the same
 * columns. The model keeps its own copy of the list, which sync() brings up to date, and views
 * read cells and headings from that copy. Titles and cell values come from two static functions
 * keyed by the column enum, so the screen and the worksheet share order and wording.
 */
#include "letters/check_signs_errors.h"

#include "platform/xlsx_writer.h"

namespace letters
{

CheckSignsErrorModel::CheckSignsErrorModel(QObject* parent) : QAbstractTableModel(parent) {}

void CheckSignsErrorModel::sync(const QList<CheckSignsError>& errors)
{
    const int had = int(m_lines.size());
    // Only the last shown line is compared with its counterpart, which relies on the list growing
    // at its end. The size test comes first so that at(had - 1) exists, and had == 0 avoids asking
    // for index -1.
    const bool sameStart = errors.size() >= had &&
                           (had == 0 || (errors.at(had - 1).id == m_lines.last().id &&
                                         errors.at(had - 1).message == m_lines.last().message));
    if (!sameStart) {
        beginResetModel();
        m_lines = errors;
        endResetModel();
        return;
    }
    if (errors.size() == had) return;
    // The range is inclusive: going from 3 lines to 5 announces rows 3 and 4. The equal-size
    // return above keeps an empty range from being announced.
    beginInsertRows({}, had, int(errors.size()) - 1);
    m_lines.append(errors.mid(had));
    endInsertRows();
}

const CheckSignsError* CheckSignsErrorModel::line(int row) const
{
    // The pointer refers into the model's own list, so use it before the next sync(). A row out of
    // range gives null.
    return row >= 0 && row < m_lines.size() ? &m_lines.at(row) : nullptr;
}

int CheckSignsErrorModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

int CheckSignsErrorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count;
}

QString CheckSignsErrorModel::title(int column)
{
    switch (column) {
    case Number:
        return QStringLiteral("شماره ابلاغ");
    case PersonCode:
        return QStringLiteral("كد پرسنل");
    case PersonName:
        return QStringLiteral("نام پرسنل");
    case OrgCode:
        return QStringLiteral("كد واحد");
    case OrgName:
        return QStringLiteral("واحد سازماني");
    case PostTitle:
        return QStringLiteral("پست");
    case Message:
        return QStringLiteral("پيغام خطا");
    default:
        return {};
    }
}

QVariant CheckSignsErrorModel::value(const CheckSignsError& e, int column)
{
    switch (column) {
    case Number:
        return e.number;
    case PersonCode:
        return e.personCode;
    case PersonName:
        return e.personName;
    case OrgCode:
        return e.orgCode;
    case OrgName:
        return e.orgName;
    case PostTitle:
        return e.postTitle;
    case Message:
        return e.message;
    default:
        return {};
    }
}

QVariant CheckSignsErrorModel::data(const QModelIndex& index, int role) const
{
    const CheckSignsError* e = line(index.row());
    if (!e) return {};
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == Message))
        return value(*e, index.column());
    return {};
}

QVariant CheckSignsErrorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return title(section);
    // Row headings come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

platform::XlsxTable errorListTable(const QList<CheckSignsError>& errors)
{
    platform::XlsxTable t;
    t.sheetName = QStringLiteral("ErrorList");
    // Titles and cells run over the same column range, so each value lands under its heading. An
    // empty error list still yields the heading row.
    for (int c = 0; c < CheckSignsErrorModel::Count; ++c)
        t.titles << CheckSignsErrorModel::title(c);
    for (const CheckSignsError& e : errors) {
        QVariantList row;
        for (int c = 0; c < CheckSignsErrorModel::Count; ++c)
            row << CheckSignsErrorModel::value(e, c);
        t.rows << row;
    }
    return t;
}

} // namespace letters
