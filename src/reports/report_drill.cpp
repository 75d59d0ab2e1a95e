/*
 * Reads a drill-down report's definition from P_RPG and P_RPG_Fields and does the value work of
 * its viewer, apart from any widget. The level list carries state: a chosen cell is stored in its
 * level as a typed value for the next query and as text for the path, and the path is then built
 * from the levels above the current one. The summary is computed over rows reached through two
 * callbacks, so it depends on no grid or model. Database errors are not caught here and reach the
 * caller.
 */
#include "reports/report_drill.h"

#include "db/connection.h"
#include "db/rows.h"

#include <cmath>

namespace reports
{

namespace
{

QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

QString withoutQuotes(QString s)
{
    return s.remove(u'\'');
}

} // namespace

DrillHeader readDrillHeader(db::Connection& a, int reportId)
{
    DrillHeader h;
    const db::Rows rows = a.query(
        QStringLiteral("SELECT ID, RepName, RepNO, LastLevelSelect, Levels, SumCounter, FuncCount, "
                       "MaxCount FROM P_RPG WHERE ID = ?"),
        {reportId});
    if (rows.isEmpty()) return h;
    const db::Row r = rows[0];
    h.id = int(r.integer(QStringLiteral("ID")));
    h.repName = r.text(QStringLiteral("RepName"));
    h.repNo = int(r.integer(QStringLiteral("RepNO")));
    h.lastLevelSelect = r.text(QStringLiteral("LastLevelSelect"));
    h.levels = int(r.integer(QStringLiteral("Levels")));
    h.sumCounter = r.text(QStringLiteral("SumCounter"));
    h.funcCount = int(r.integer(QStringLiteral("FuncCount")));
    h.maxCount = int(r.integer(QStringLiteral("MaxCount")));
    return h;
}

QList<DrillLevel> readDrillLevels(db::Connection& a, int reportId)
{
    QList<DrillLevel> levels;
    // The sort order numbers the levels: the row at index 0 is level 1, and the rest of the code
    // reaches level n at index n - 1.
    const db::Rows rows = a.query(
        QStringLiteral("SELECT Field_Tilte, Field_DataType, L_Param, f_width, TitleFormula, "
                       "FinalSelect, Select_This_Level FROM P_RPG_Fields WHERE RPG_ID = ? AND "
                       "Paging = 1 ORDER BY LevelNO, Select_Serial, sid"),
        {reportId});
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        DrillLevel l;
        l.fieldTitle = textOf(r[0]);
        l.dataType = textOf(r[1]);
        l.lParam = textOf(r[2]);
        l.width = int(r.integer(QStringLiteral("f_width")));
        l.titleFormula = textOf(r[4]);
        l.finalSelect = textOf(r[5]);
        l.selectThisLevel = textOf(r[6]);
        levels << l;
    }
    return levels;
}

bool DrillAggregate::shownAt(int level) const
{
    // The commas on both sides keep whole numbers apart: level 1 looks for ",1,", which ",1,2,"
    // holds and ",12," does not. A tag without its outer commas would miss its first and last
    // level.
    return tempTag.contains(u',' + QString::number(level) + u',');
}

QList<DrillAggregate> readDrillAggregates(db::Connection& a, int reportId)
{
    QList<DrillAggregate> out;
    const db::Rows rows = a.query(
        QStringLiteral("SELECT fn, TitleFormula, TempTag FROM P_RPG_Fields WHERE RPG_ID = ? AND "
                       "fn <> '' ORDER BY LevelNO, Select_Serial, sid"),
        {reportId});
    for (int i = 0; i < rows.size(); ++i)
        out.append({textOf(rows.value(i, 0)).trimmed().toLower(), textOf(rows.value(i, 1)),
                    textOf(rows.value(i, 2))});
    return out;
}

void chooseLevelValue(DrillLevel& level, const QVariant& cell, bool yesNoColumn)
{
    const QString text = cell.isNull() ? QString() : cell.toString();
    level.chosen = true;
    level.yesNo = yesNoColumn;
    if (yesNoColumn) {
        const bool no = text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                        text.trimmed() == QLatin1String("0");
        level.value = no ? 0 : 1;
        level.valueText = no ? QStringLiteral("false") : QStringLiteral("true");
        return;
    }
    level.valueText = text;
    if (text.isEmpty()) {
        level.value = QVariant();
        return;
    }
    if (level.dataType.trimmed().compare(QLatin1String("n"), Qt::CaseInsensitive) == 0) {
        bool whole = false;
        // Whole numbers are tried first because a double holds integers exactly just up to 2^53,
        // and a longer code would change its last digits. "12" binds as an integer, "1.5" as a
        // double and "abc" as text.
        const qlonglong n = text.trimmed().toLongLong(&whole);
        if (whole) {
            level.value = n;
            return;
        }
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        level.value = ok ? QVariant(d) : QVariant(text);
        return;
    }
    level.value = text;
}

QString drillPathText(const QList<DrillLevel>& levels, int level)
{
    QString path;
    // Level 3 shows the choices of levels 1 and 2. The size test covers a level beyond the list
    // and a report without levels.
    for (int k = 0; k < level - 1 && k < levels.size(); ++k) {
        const DrillLevel& l = levels.at(k);
        if (k > 0) path += QStringLiteral("  /  ");
        path += l.titleFormula;
        if (l.yesNo)
            path += l.value.toInt() ? QStringLiteral("= true") : QStringLiteral("= false");
        else
            path += u'=' + l.valueText;
    }
    // Titles are stored in single quotes; removing them from the joined text also removes quotes
    // inside the values.
    return withoutQuotes(path);
}

DrillSummary clientSummary(const QList<DrillAggregate>& aggregates, int level, int rowCount,
                           const std::function<int(const QString&)>& column,
                           const std::function<QVariant(int row, int column)>& value)
{
    DrillSummary s;
    for (const DrillAggregate& g : aggregates) {
        if (!g.shownAt(level)) continue;
        s.titles << withoutQuotes(g.titleFormula);
        const int c = column(g.titleFormula);
        // An empty value is added for a missing column too, so titles and values keep the same
        // length and index.
        if (rowCount == 0 || c < 0) {
            s.values << QString();
            continue;
        }
        // Min and max start far outside the usual values so that the first row replaces the start;
        // the sum starts at 0.
        double result = g.fn == QLatin1String("min")   ? 1e18
                        : g.fn == QLatin1String("max") ? -1e18
                                                       : 0;
        for (int r = 0; r < rowCount; ++r) {
            const double v = value(r, c).toDouble();
            if (g.fn == QLatin1String("max"))
                result = std::max(result, v);
            else if (g.fn == QLatin1String("min"))
                result = std::min(result, v);
            else
                result += v;
        }
        if (g.fn == QLatin1String("avg")) {
            QString t = QString::number(std::round(result / rowCount * 10000.0) / 10000.0, 'f', 4);
            // 10 over 4 rows gives "2.5000" and then "2.5"; 40 over 4 gives "10.0000" and then
            // "10". The test for the point ends the loop there, so the zero of 10 stays.
            while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.')))
                t.chop(1);
            s.values << t;
        } else {
            // floor rounds downwards for negative results as well: 2.9 gives 2 and -2.5 gives -3.
            s.values << QString::number(qlonglong(std::floor(result)));
        }
    }
    return s;
}

} // namespace reports
