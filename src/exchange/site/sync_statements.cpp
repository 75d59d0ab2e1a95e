/*
 * Turns values and table shapes into T-SQL text for the site; nothing here runs a statement or
 * keeps state between calls. The small formatters (integer, float, date, text) fix how a value is
 * spelled, and the statement builders join those spellings with table names, column lists and
 * conditions. For a row, rowStatement walks the columns once, collecting update items and insert
 * values side by side, and adds a key condition when the row may already exist. The remaining
 * builders make deletes, selects and a daily log insert, differing mainly in how they treat the
 * region and a blank condition.
 */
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

// Rounds to three decimals and drops trailing zeros. 12.05 becomes 12050 thousandths: whole part
// 12, fraction 50, cut to 5 with two digits left, padded to "05", giving "12.05".
QString siteFloat(double value)
{
    const double thousandths = std::round(value * 1000.0);
    if (std::fabs(thousandths) < 1e14) {
        // Fifteen significant digits hold the number whole: written as the standard
        // conversion writes it, without its slow general path.
        qint64 m = qint64(thousandths);
        // Tested before the sign, so -0.0004, which rounds to zero, gives "0" and not "-0".
        if (m == 0) return QStringLiteral("0");
        QString out;
        if (m < 0) {
            out += QLatin1Char('-');
            m = -m;
        }
        out += QString::number(m / 1000);
        int fraction = int(m % 1000);
        if (fraction != 0) {
            int digits = 3;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --digits;
            }
            out += QLatin1Char('.');
            // The padding restores the zeros after the point that the integer fraction lost: 5
            // thousandths must read "005", not "5".
            out += QString::number(fraction).rightJustified(digits, QLatin1Char('0'));
        }
        return out;
    }
    const double rounded = thousandths / 1000.0;
    // Adding the zero case keeps a negative zero from being written with its sign.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 15);
}

QString siteDate(const QVariant& value)
{
    const QDate d = db::toDate(value);
    // The digit writer below fills exactly four year digits, so other years go through Qt's
    // formatter, as does an invalid date, which gives an empty string.
    if (!d.isValid() || d.year() < 1000 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy/MM/dd"));
    char16_t text[10];
    const auto put = [&text](int at, int number, int digits) {
        // Fills from the last digit backwards, so a short number gets its leading zeros: month 3
        // becomes "03".
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            text[at + i] = char16_t(u'0' + number % 10);
    };
    put(0, d.year(), 4);
    text[4] = u'/';
    put(5, d.month(), 2);
    text[7] = u'/';
    put(8, d.day(), 2);
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

QString siteText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

namespace
{

// Integers are true when nonzero. Other types are judged by their text: "1", "true" in any case,
// or a nonzero whole number such as "-1"; text that is not a number, or is empty, counts as false.
bool isTrue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toLongLong() != 0;
    default:
        break;
    }
    const QString t = v.toString().trimmed();
    return t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           (t.toLongLong() != 0);
}

qint64 integerOf(const QVariant& v)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // Text such as "12.6" does not parse as an integer, so it is read as a double and rounded,
    // here to 13.
    return ok ? n : qint64(std::llround(v.toDouble()));
}

// The key condition: "1=1" and one term per key, then one per offset column.
QString keyCondition(const RowStatementShape& s, const QVariantList& values)
{
    // Starting from a true term lets every later one begin with " and ". With no keys and no
    // offset columns the condition stays true for every row.
    QString k = QStringLiteral("1=1");
    for (int index : s.keys) {
        const SendColumn& c = s.columns.at(index);
        const QVariant& v = values.at(index);
        if (v.isNull()) {
            // In SQL an equality with NULL is never true, so a null key needs its own test to find
            // its row.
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

// A text in quotes with its quotes doubled, appended.
void appendSiteText(QString& out, const QString& text)
{
    out += QLatin1Char('\'');
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\'')); at >= 0;
         at = text.indexOf(QLatin1Char('\''), from)) {
        out += QStringView(text).mid(from, at - from + 1);
        out += QLatin1Char('\'');
        from = at + 1;
    }
    out += QStringView(text).mid(from);
    out += QLatin1Char('\'');
}

// Appends the update item of one column (when `items` is given) and its insert value, each
// with its separator.
void appendItemAndValue(const SendColumn& c, const QVariant& v, qint64 idOffset, QString* items,
                        QString& values)
{
    const auto item = [&](auto&&... parts) {
        if (!items) return;
        *items += c.name;
        ((*items += parts), ...);
    };
    // A blob is written as NULL whatever its value, in the update item as well, unless the caller
    // leaves that column out of the update.
    if (v.isNull() || c.kind == SyncKind::Blob) {
        item(QLatin1String("=NULL ,"));
        values += QLatin1String("NULL ,");
        return;
    }
    switch (c.kind) {
    case SyncKind::Text:
    case SyncKind::Memo: {
        const qsizetype at = values.size();
        appendSiteText(values, v.toString());
        values += QLatin1Char(',');
        // Copies the quoted text and comma just added to the values, so the quotes are doubled
        // only once per column.
        if (items) item(QLatin1Char('='), QStringView(values).mid(at));
        return;
    }
    case SyncKind::Bit: {
        const bool on = isTrue(v);
        item(on ? QLatin1String("=1,") : QLatin1String("= 0,"));
        values += on ? QLatin1String("1,") : QLatin1String("0,");
        return;
    }
    case SyncKind::Float: {
        const double r = std::round(v.toDouble() * 1000.0) / 1000.0;
        if (c.offset) {
            const QString n = siteFloat(r + double(idOffset));
            item(QLatin1String("= '"), n, QLatin1String("',"));
            values += QLatin1Char('\'') + n + QLatin1String("',");
        } else {
            const QString n = siteFloat(r);
            item(QLatin1String("= "), n, QLatin1Char(','));
            values += QLatin1Char('\'') + n + QLatin1String("',");
        }
        return;
    }
    case SyncKind::DateTime: {
        const QString d = siteDate(v);
        // The explicit style makes the server read the year first, whatever date format its
        // session uses.
        item(QLatin1String("=convert(datetime , '"), d, QLatin1String("',102),"));
        values += QLatin1String("convert(datetime ,'") + d + QLatin1String("',102),");
        return;
    }
    case SyncKind::BigInt: {
        const QString n = siteInteger(c.offset ? integerOf(v) + idOffset : integerOf(v));
        // T-SQL types a bare literal beyond the int range as numeric; the cast makes it a bigint.
        item(QLatin1String("=cast("), n, QLatin1String(" as bigint),"));
        values += QLatin1String("cast(") + n + QLatin1String(" as bigint) ,");
        return;
    }
    default:
        // A shifted number goes in quotes, a plain one does not: 7 with an idOffset of 1000 gives
        // "= '1007'," and without a shift "= 7,".
        if (c.offset) {
            const QString n = siteInteger(integerOf(v) + idOffset);
            item(QLatin1String("= '"), n, QLatin1String("',"));
            values += QLatin1Char('\'') + n + QLatin1String("',");
        } else {
            const QString n = siteInteger(integerOf(v));
            item(QLatin1String("= "), n, QLatin1Char(','));
            values += n + QLatin1Char(',');
        }
        return;
    }
}

void dropLastChar(QString& s)
{
    if (!s.isEmpty()) s.chop(1);
}

} // namespace

// For table T with key ID 5, NAME a, region 3 and import type 2, the update half reads "update T
// set  sync_region_id = 3,ID= 5,NAME='a' where 1=1 and ID= 5", and the else half inserts the same
// row. The values must stand in the order of s.columns, and columnText must name the columns in
// that order too.
QString rowStatement(const RowStatementShape& s, const QVariantList& values,
                     const QSet<int>& leaveOutOfUpdate)
{
    const QString region = siteInteger(s.syncRegionId);
    // Only an update by the keys (import type 2) has update items.
    const bool update = s.importType == 2;
    QString items;
    QString inserted;
    inserted.reserve(16 * s.columns.size());
    if (update) items.reserve(32 * s.columns.size());
    for (int i = 0; i < s.columns.size(); ++i) {
        const SendColumn& c = s.columns.at(i);
        // Columns kept out of the update are still inserted, so a new row gets them and an
        // existing row keeps its own.
        const bool itemed = update && !leaveOutOfUpdate.contains(i) &&
                            !c.name.contains(QLatin1String("_strdate"), Qt::CaseInsensitive);
        appendItemAndValue(c, values.at(i), s.idOffset, itemed ? &items : nullptr, inserted);
    }
    // Items are empty for a plain insert, which dropLastChar leaves alone.
    dropLastChar(items);
    dropLastChar(inserted);

    QString out;
    out.reserve(64 + s.table.size() + s.columnText.size() + inserted.size() + 2 * items.size());
    if (update) {
        // One condition serves both the existence test and the update, so the update touches
        // exactly the rows that were found.
        const QString k = keyCondition(s, values);
        out += QLatin1String("if (exists(select 1 from ") + s.table + QLatin1String(" where ") + k +
               QLatin1String("))  update ") + s.table + QLatin1String(" set ");
        if (s.syncRegionId > 0)
            out += QLatin1String(" sync_region_id = ") + region + QLatin1Char(',');
        out += items + QLatin1String(" where ") + k + QLatin1String(" else  ");
    }
    out += QLatin1String(" insert into ") + s.table + QLatin1String(" ( ");
    if (s.syncRegionId > 0) out += QLatin1String("sync_region_id ,");
    out += s.columnText + QLatin1String(") values (");
    // The region's value comes first, matching its place in the column list; both are written
    // under the same test or the list and values would shift.
    if (s.syncRegionId > 0) out += region + QLatin1String(" ,");
    out += inserted + QLatin1Char(')');
    return out;
}

QString siteDeleteStatement(const QString& table, const QString& whereText, int syncRegionId)
{
    QString s = QStringLiteral("delete   from ") + table;
    const bool hasWhere = !whereText.trimmed().isEmpty();
    // The brackets keep an "or" inside the condition from reaching past the region term. The table
    // has no alias here, so the condition must not use F. With a blank condition and no region,
    // every row is deleted.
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

// Inserts only when the region has no row for this table on the server's current day, so the day's
// first count and user stay. wideGap changes nothing but the spacing of the text.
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
    // Unlike siteDeleteStatement, the region term is always present: region 0 deletes only rows
    // whose sync_region_id is 0, not the whole table.
    QString statement = QStringLiteral("delete   from ") + table +
                        QStringLiteral(" where  sync_region_id = ") + siteInteger(regionId);
    if (!whereText.trimmed().isEmpty())
        statement += QStringLiteral("  and (") + whereText + QStringLiteral(" ) ");
    return statement;
}

// Selects with the alias F as receiveQuery does, but adds no region term, so any limit by region
// must already be in whereText.
QString xmlReceiveQuery(const QString& columnText, const QString& table, const QString& whereText)
{
    QString query = QStringLiteral("select  ") + columnText + QStringLiteral(" from ") + table +
                    QStringLiteral(" F ");
    if (!whereText.trimmed().isEmpty()) query += QStringLiteral(" where ") + whereText;
    return query;
}

} // namespace exchange
