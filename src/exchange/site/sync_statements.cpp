#include "exchange/site/sync_statements.h"

#include "db/values.h"

#include <QDate>
#include <cmath>

namespace exchange
{

QString siteInteger(qint64 value)
{
    return QString::number(value);
}

QString siteFloat(double value)
{
    const double rounded = std::round(value * 1000.0) / 1000.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 15);
}

QString siteDate(const QVariant& value)
{
    return db::toDate(value).toString(QStringLiteral("yyyy/MM/dd"));
}

QString siteText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

namespace
{

bool isTrue(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           (t.toLongLong() != 0);
}

qint64 integerOf(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qint64(std::llround(v.toDouble()));
}

// The key condition: "1=1" and one term per key, then one per offset column.
QString keyCondition(const RowStatementShape& s, const QVariantList& values)
{
    QString k = QStringLiteral("1=1");
    for (int index : s.keys) {
        const SendColumn& c = s.columns.at(index);
        const QVariant& v = values.at(index);
        if (v.isNull()) {
            k += QStringLiteral(" and ") + c.name + QStringLiteral(" is null");
            continue;
        }
        switch (c.kind) {
        case SyncKind::Text:
        case SyncKind::Memo:
            k += QStringLiteral(" and ") + c.name + QLatin1Char('=') + siteText(v.toString());
            break;
        case SyncKind::Bit:
            k += QStringLiteral(" and ") + c.name +
                 (isTrue(v) ? QStringLiteral("=1") : QStringLiteral("= 0"));
            break;
        case SyncKind::DateTime:
            k += QStringLiteral(" and ") + c.name + QStringLiteral("='") + siteDate(v) +
                 QLatin1Char('\'');
            break;
        default:
            k += QStringLiteral(" and ") + c.name + QStringLiteral("= ") +
                 (c.offset ? siteInteger(integerOf(v) + s.idOffset)
                           : (c.kind == SyncKind::Float ? siteFloat(v.toDouble())
                                                        : siteInteger(integerOf(v))));
            break;
        }
    }
    for (int index : s.offsetColumns)
        k += QStringLiteral(" and ") + s.columns.at(index).name + QLatin1Char('=') +
             siteInteger(integerOf(values.at(index)) + s.idOffset);
    return k;
}

// The update item and the insert value of one column.
void itemAndValue(const SendColumn& c, const QVariant& v, qint64 idOffset, QString* item,
                  QString* value)
{
    if (v.isNull() || c.kind == SyncKind::Blob) {
        *item = c.name + QStringLiteral("=NULL ,");
        *value = QStringLiteral("NULL ,");
        return;
    }
    switch (c.kind) {
    case SyncKind::Text:
    case SyncKind::Memo: {
        const QString t = siteText(v.toString());
        *item = c.name + QLatin1Char('=') + t + QLatin1Char(',');
        *value = t + QLatin1Char(',');
        return;
    }
    case SyncKind::Bit:
        *item = c.name + (isTrue(v) ? QStringLiteral("=1,") : QStringLiteral("= 0,"));
        *value = isTrue(v) ? QStringLiteral("1,") : QStringLiteral("0,");
        return;
    case SyncKind::Float: {
        const double r = std::round(v.toDouble() * 1000.0) / 1000.0;
        if (c.offset) {
            const QString n = siteFloat(r + double(idOffset));
            *item = c.name + QStringLiteral("= '") + n + QStringLiteral("',");
            *value = QLatin1Char('\'') + n + QStringLiteral("',");
        } else {
            *item = c.name + QStringLiteral("= ") + siteFloat(r) + QLatin1Char(',');
            *value = QLatin1Char('\'') + siteFloat(r) + QStringLiteral("',");
        }
        return;
    }
    case SyncKind::DateTime: {
        const QString d = siteDate(v);
        *item = c.name + QStringLiteral("=convert(datetime , '") + d + QStringLiteral("',102),");
        *value = QStringLiteral("convert(datetime ,'") + d + QStringLiteral("',102),");
        return;
    }
    case SyncKind::BigInt: {
        const QString n = siteInteger(c.offset ? integerOf(v) + idOffset : integerOf(v));
        *item = c.name + QStringLiteral("=cast(") + n + QStringLiteral(" as bigint),");
        *value = QStringLiteral("cast(") + n + QStringLiteral(" as bigint) ,");
        return;
    }
    default:
        if (c.offset) {
            const QString n = siteInteger(integerOf(v) + idOffset);
            *item = c.name + QStringLiteral("= '") + n + QStringLiteral("',");
            *value = QLatin1Char('\'') + n + QStringLiteral("',");
        } else {
            const QString n = siteInteger(integerOf(v));
            *item = c.name + QStringLiteral("= ") + n + QLatin1Char(',');
            *value = n + QLatin1Char(',');
        }
        return;
    }
}

void dropLastChar(QString& s)
{
    if (!s.isEmpty()) s.chop(1);
}

} // namespace

QString rowStatement(const RowStatementShape& s, const QVariantList& values,
                     const QSet<int>& leaveOutOfUpdate)
{
    const QString region = siteInteger(s.syncRegionId);
    QString items;
    QString inserted;
    for (int i = 0; i < s.columns.size(); ++i) {
        QString item;
        QString value;
        itemAndValue(s.columns.at(i), values.at(i), s.idOffset, &item, &value);
        if (!s.columns.at(i).name.contains(QLatin1String("_strdate"), Qt::CaseInsensitive) &&
            !leaveOutOfUpdate.contains(i))
            items += item;
        inserted += value;
    }
    dropLastChar(items);
    dropLastChar(inserted);

    QString out;
    if (s.importType == 2) {
        const QString k = keyCondition(s, values);
        out = QStringLiteral("if (exists(select 1 from ") + s.table + QStringLiteral(" where ") +
              k + QStringLiteral("))  update ") + s.table + QStringLiteral(" set ");
        if (s.syncRegionId > 0)
            out += QStringLiteral(" sync_region_id = ") + region + QLatin1Char(',');
        out += items + QStringLiteral(" where ") + k + QStringLiteral(" else  ");
    }
    out += QStringLiteral(" insert into ") + s.table + QStringLiteral(" ( ");
    if (s.syncRegionId > 0) out += QStringLiteral("sync_region_id ,");
    out += s.columnText + QStringLiteral(") values (");
    if (s.syncRegionId > 0) out += region + QStringLiteral(" ,");
    out += inserted + QLatin1Char(')');
    return out;
}

QString siteDeleteStatement(const QString& table, const QString& whereText, int syncRegionId)
{
    QString s = QStringLiteral("delete   from ") + table;
    const bool hasWhere = !whereText.trimmed().isEmpty();
    if (hasWhere) s += QStringLiteral(" where (") + whereText + QLatin1Char(')');
    if (syncRegionId > 0)
        s += (hasWhere ? QStringLiteral(" and   ( sync_region_id = ")
                       : QStringLiteral(" where ( sync_region_id = ")) +
             siteInteger(syncRegionId) + QLatin1Char(')');
    return s;
}

QString receiveQuery(const QString& columnText, const QString& table, const QString& whereText,
                     int syncRegionId)
{
    QString s = QStringLiteral("select  ") + columnText + QStringLiteral(" from ") + table +
                QStringLiteral(" F ");
    const bool hasWhere = !whereText.trimmed().isEmpty();
    if (hasWhere) s += QStringLiteral(" where ") + whereText;
    if (syncRegionId > 0)
        s += (hasWhere ? QStringLiteral("   and (isnull(sync_region_id , -100 ) in (-100,")
                       : QStringLiteral(" where (isnull(sync_region_id , -100 ) in (-100,")) +
             siteInteger(syncRegionId) + QStringLiteral(" ))");
    return s;
}

QString paygahLogStatement(int regionId, const QString& table, const QString& userCode,
                           qint64 count, bool wideGap)
{
    const QString region = siteInteger(regionId);
    return QStringLiteral("if(not(exists(select 1 from paygah_logs where region_id = ") + region +
           (wideGap ? QStringLiteral(" and  logdate =    convert(varchar , getdate() , 111) ")
                    : QStringLiteral(" and  logdate =   convert(varchar , getdate() , 111) ")) +
           QStringLiteral(" and table_name = '") + table + QStringLiteral("')))") +
           QStringLiteral("insert into paygah_logs(region_id , logdate , table_name , username , "
                          "recordcount ) "
                          "values (") +
           region + QStringLiteral(", convert(varchar , getdate() , 111) , '") + table +
           QStringLiteral("',") + siteText(userCode) + QLatin1Char(',') + siteInteger(count) +
           QLatin1Char(')');
}

QString batchDeleteStatement(const QString& table, const QString& whereText, int regionId)
{
    QString statement = QStringLiteral("delete   from ") + table +
                        QStringLiteral(" where  sync_region_id = ") + siteInteger(regionId);
    if (!whereText.trimmed().isEmpty())
        statement += QStringLiteral("  and (") + whereText + QStringLiteral(" ) ");
    return statement;
}

QString xmlReceiveQuery(const QString& columnText, const QString& table, const QString& whereText)
{
    QString query = QStringLiteral("select  ") + columnText + QStringLiteral(" from ") + table +
                    QStringLiteral(" F ");
    if (!whereText.trimmed().isEmpty()) query += QStringLiteral(" where ") + whereText;
    return query;
}

} // namespace exchange
