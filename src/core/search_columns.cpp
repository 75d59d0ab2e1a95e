/*
 * Pairs field indexes of a data set with titles, taken from dictionary rows or from the caller's
 * lists. Both builders loop over the fields on the outside, so columns come out in field order
 * whatever the order of the rows or names.
 */
#include "core/search_columns.h"

#include "core/data_set.h"
#include "db/rows.h"

#include <QRegularExpression>

QList<SearchColumn> searchColumnsFromDictionary(const DataSet& dataSet, const db::Rows& fields,
                                                bool skipAudit)
{
    static const QStringList audit = {QStringLiteral("lastuser"), QStringLiteral("lastchangedate"),
                                      QStringLiteral("state_id"), QStringLiteral("region_id")};
    QList<SearchColumn> columns;
    for (int c = 0; c < dataSet.fieldCount(); ++c) {
        const QString name = dataSet.field(c).name;
        if (skipAudit && audit.contains(name.toLower())) continue;
        for (int r = 0; r < fields.size(); ++r) {
            if (fields[r].text(QStringLiteral("field_name")).compare(name, Qt::CaseInsensitive) !=
                0)
                continue;
            columns.append({c, fields[r].text(QStringLiteral("field_title"))});
            break;
        }
    }
    return columns;
}

QList<SearchColumn> searchColumnsFromNames(const DataSet& dataSet, const QStringList& names,
                                           const QStringList& captions)
{
    QList<SearchColumn> columns;
    for (int c = 0; c < dataSet.fieldCount(); ++c) {
        for (int n = 0; n < names.size(); ++n) {
            if (names[n].compare(dataSet.field(c).name, Qt::CaseInsensitive) != 0) continue;
            // value(n) gives an empty title when there are fewer captions than names. Without a
            // break here, a name listed twice yields two columns.
            columns.append({c, captions.value(n)});
        }
    }
    return columns;
}

QStringList parseFieldNameList(const QString& list)
{
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList names;
    // Takes what stands between each pair of quotes, trimmed: "('id',' name ','')" gives id and
    // name, and the empty entry is dropped.
    for (auto it = quoted.globalMatch(list); it.hasNext();) {
        const QString name = it.next().captured(1).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}
