/*
 * Reads a stored report's header and column settings, decides which statement text to run, and
 * plans how the result grid shows what comes back. The settings rows are read first, because both
 * the query step and the layout step take them and pair row k with result column k. The query step
 * may append code columns to the statement and returns a map from shown column to code column.
 * That map must reach the layout step, which hides the code columns and groups by their values.
 * Nothing is kept between calls.
 */
#include "reports/report_result_settings.h"

#include "db/connection.h"
#include "db/rows.h"
#include "reports/report_region.h"
#include "server/reports/report_sql.h"

#include <algorithm>

namespace reports
{

namespace
{

struct SummaryKind {
    const char* fn;
    ColumnSummary summary;
    const char16_t* footer;
    const char16_t* group;
};

// The settings' function text is compared with these names exactly, case included, so any other
// text gives the column no summary.
const SummaryKind kSummaries[] = {
    {"sum", ColumnSummary::Sum, u"جمع= ", u"   جمع ["},
    {"min", ColumnSummary::Min, u"کمينه= ", u"   کمينه ["},
    {"max", ColumnSummary::Max, u"بيشينه= ", u"   بيشينه ["},
    {"count", ColumnSummary::Count, u"تعداد= ", u"   تعداد ["},
    {"avg", ColumnSummary::Avg, u"ميانگين= ", u"   ميانگين ["},
};

QString textOf(const QVariant& v)
{
    // A null becomes an empty string instead of being skipped, which keeps the lists of column
    // settings the same length.
    return v.isNull() ? QString() : v.toString();
}

// The grouping level of settings row k, or 0 when it is not grouped.
int groupLevel(const ReportColumnSettings& settings, int k)
{
    bool ok = false;
    // Empty or non-numeric text fails the conversion and counts as not grouped, as does a level
    // above the number of rows: with 4 rows, "4" is level 4 but "5" gives 0.
    const int level = settings.levels.at(k).trimmed().toInt(&ok);
    return ok && level >= 1 && level <= settings.size() ? level : 0;
}

QString resultName(int position)
{
    // Positions count from 1, so callers holding a zero-based index pass k + 1.
    return QStringLiteral("c%1").arg(position);
}

} // namespace

QString importedReportText()
{
    return QStringLiteral("اين يک گزارش تغذيه شده است لطفا دکمه اصلاح را زده و سپس گزارش را "
                          "ذخيره نماييد");
}

QString noRecordsText()
{
    return QStringLiteral("هيچ رکوردي جهت نمايش وجود ندارد");
}

bool ReportResultHeader::imported() const
{
    // A header that was not found has an empty text here and so is not imported.
    return lastLevelSelect == QLatin1String("Imported");
}

ReportResultHeader readResultHeader(db::Connection& a, int reportId)
{
    ReportResultHeader h;
    const db::Rows rows = a.query(
        QStringLiteral("SELECT ID, RepName, RepQuery, LastLevelSelect, RepNO FROM P_RPG WHERE "
                       "ID = ?"),
        {reportId});
    if (rows.isEmpty()) return h;
    h.found = true;
    h.id = int(rows[0].integer(QStringLiteral("ID")));
    h.repNo = int(rows[0].integer(QStringLiteral("RepNO")));
    h.repName = rows[0].text(QStringLiteral("RepName"));
    h.repQuery = rows[0].text(QStringLiteral("RepQuery"));
    h.lastLevelSelect = rows[0].text(QStringLiteral("LastLevelSelect"));
    return h;
}

ReportColumnSettings readColumnSettings(db::Connection& a, int reportId)
{
    ReportColumnSettings s;
    // The order matters: a row's place in this result is the index later matched to the
    // statement's columns.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT Field_Tilte, paging, fn, f_width, IsHide FROM P_RPG_Fields WHERE "
                       "RPG_ID = ? ORDER BY Select_Serial, sid"),
        {reportId});
    for (int r = 0; r < rows.size(); ++r) {
        s.titles << textOf(rows.value(r, 0));
        s.levels << textOf(rows.value(r, 1));
        s.functions << textOf(rows.value(r, 2));
        s.widths << textOf(rows.value(r, 3));
        s.hidden << textOf(rows.value(r, 4));
    }
    return s;
}

QSet<QString> dateColumnsOf(const server::ReportStatement& s)
{
    QSet<QString> dates;
    for (int k = 0; k < s.columns.size(); ++k) {
        const server::ReportColumn& c = s.columns.at(k);
        const QString type = c.dictionaryType.trimmed().toLower();
        // A column whose expression is already a Persian date is left out even when its dictionary
        // type is a date.
        if ((type == QLatin1String("datetime") || type == QLatin1String("date")) &&
            c.expr.kind != server::ReportExpr::Kind::PersianDate)
            dates << resultName(k + 1);
    }
    return dates;
}

ReportResultQuery resultQueryFor(db::Connection& a, int reportId, const QString& stored,
                                 int regionId, const ReportColumnSettings& settings)
{
    ReportResultQuery q;
    server::ReportStatement s;
    try {
        s = server::buildReportStatement(a, reportId, regionId);
    } catch (const std::exception&) {
        // The stored text can stand in only when no region is asked for; with a region the error
        // goes on to the caller. The fallback leaves the date columns and group keys empty.
        if (regionId != 0) throw;
        q.sql = stored; // the stored text runs as it is
        return q;
    }
    q.dateColumns = dateColumnsOf(s);
    // The stored text runs unless it is the statement the definition makes: then the codes
    // of grouped coded columns can be selected beside it.
    const QString plain = reportQueryFor(a, reportId, stored, regionId);
    // Only surrounding white space is ignored in this comparison; any other difference keeps the
    // stored text and adds no code columns.
    if (regionId == 0 && plain.trimmed() != server::assembleReportSql(s, server::reportDialectOf(a),
                                                                      server::ReportValues::Inline)
                                                .query.text.trimmed()) {
        q.sql = plain;
        return q;
    }
    // Taken before the loop appends to the list, so the added code columns are not visited
    // themselves.
    const int count = int(s.columns.size());
    for (int k = 0; k < count; ++k) {
        const server::ReportColumn& c = s.columns.at(k);
        if (k >= settings.size() || groupLevel(settings, k) == 0 ||
            c.expr.kind != server::ReportExpr::Kind::Description)
            continue;
        const std::optional<server::ReportExpr> code = server::codeOfColumn(s, c.expr);
        if (!code) continue;
        // The append may move the list's elements, so c must not be used after this line.
        s.columns.append(server::hiddenCodeColumn(c, *code));
        // The new column is last, so the size is its position counted from 1: with 3 columns and
        // the second one coded, the code becomes c4 and the map gets c2 -> c4.
        const int position = int(s.columns.size());
        // A statement that groups its rows must also group by the column just added to its select
        // list.
        if (s.groupByApplied) s.groupBy.append(position);
        q.groupKeys.insert(resultName(k + 1), resultName(position));
    }
    if (q.groupKeys.isEmpty())
        q.sql = plain;
    else
        q.sql =
            server::assembleReportSql(s, server::reportDialectOf(a), server::ReportValues::Inline)
                .query.text;
    return q;
}

ReportResultLayout planResultLayout(const ReportColumnSettings& settings,
                                    const QStringList& resultColumns,
                                    const QHash<QString, QString>& groupKeys)
{
    // Lower-cased here and at the lookup, so the case in which the database reports column names
    // does not matter.
    QSet<QString> keys;
    for (const QString& k : groupKeys)
        keys << k.toLower();
    ReportResultLayout layout;
    for (int k = 0; k < resultColumns.size(); ++k) {
        const QString& name = resultColumns.at(k);
        QString caption = name;
        if (k < settings.size() &&
            name.compare(QStringLiteral("c%1").arg(k + 1), Qt::CaseInsensitive) == 0)
            caption = settings.titles.at(k);
        GroupedColumn c;
        c.field = name;
        c.title = caption;
        // Width and summary are found by caption, not by place; when titles repeat, the first such
        // row serves them all.
        const int row = int(settings.titles.indexOf(caption));
        bool ok = false;
        const int width = row >= 0 ? settings.widths.at(row).trimmed().toInt(&ok) : 0;
        // Missing, non-numeric, zero or negative widths become 20 letters.
        layout.widthLetters << (ok && width > 0 ? width : 20);
        if (row >= 0) {
            for (const SummaryKind& s : kSummaries) {
                if (settings.functions.at(row) != QLatin1String(s.fn)) continue;
                c.summary = s.summary;
                c.decimals = 2;
                c.footerPrefix = QString::fromUtf16(s.footer);
                c.groupPrefix = QString::fromUtf16(s.group) + caption + QStringLiteral("]= ");
                c.groupSuffix = QStringLiteral("   ");
            }
        }
        // The hidden flag goes by place, unlike the width. Code columns are hidden whatever the
        // settings say.
        c.visible =
            !(k < settings.size() && settings.hidden.at(k).trimmed() == QLatin1String("1")) &&
            !keys.contains(name.toLower());
        for (auto it = groupKeys.cbegin(); it != groupKeys.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) c.groupKey = it.value();
        layout.columns << c;
        layout.names << QStringLiteral("clm_%1").arg(k);
    }
    // Levels by their rank: a lower level is grouped outside a higher one, and among equal
    // levels the first column is outermost.
    struct Grouped {
        int level;
        int column;
    };
    QList<Grouped> grouped;
    // Either list may be longer: code columns have no settings row, and a settings row may have no
    // result column.
    const int count = int(std::min<qsizetype>(settings.size(), resultColumns.size()));
    for (int k = 0; k < count; ++k)
        if (const int level = groupLevel(settings, k)) grouped.append({level, k});
    // Stability keeps equal levels in column order: levels 2, 1, 2 on c1, c2, c3 give the grouping
    // c2, c1, c3.
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const Grouped& x, const Grouped& y) { return x.level < y.level; });
    // The shown column's name goes here even when it is grouped by a code, which its groupKey
    // carries.
    for (const Grouped& g : grouped)
        layout.groupFields << resultColumns.at(g.column);
    return layout;
}

} // namespace reports
