/*
 * Moves rows between a local table and the site. Received packets are read in blocks; each row is
 * converted to local types, judged by region, gate and condition, and then written inside one
 * outer transaction with savepoints below it. A dry run applies the same layout, admission and
 * delete reach to count what a replacement would do, then rewinds the packet for the real one. In
 * the other direction, local rows are read in key order, turned into statements and sent in
 * requests of 50, with one request running while the next is built.
 */
#include "exchange/site/sync_apply.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/transaction.h"
#include "db/values.h"
#include "exchange/site/inbound_reach.h"
#include "exchange/site/sync_statements.h"
#include "exchange/site/web_connection.h"
#include "platform/data_packet.h"
#include "platform/result_set.h"
#include "platform/trim.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace exchange
{

namespace
{

const QString kDamaged = QStringLiteral("پاسخ سايت خراب است: ");

// Thrown when a single value cannot be converted. It is not a DbError, so the handlers around a
// chunk or a row let it pass and the whole receive is undone.
struct Damaged {
    QString text;
};
// The packet itself is damaged past its head.
struct Unreadable {
    QString text;
};

// Lets the window messages through now and then while rows are copied.
void pumpEvents()
{
    // Shared by all the copy loops, so that events are handled on the first call and after that no
    // more than about once in 100 ms, however fast the rows go.
    static QElapsedTimer since;
    if (!since.isValid() || since.elapsed() > 100) {
        // Paints and timers only: a click or a key waits until the copy is over, so that no
        // other window writes inside its transaction and no command starts it again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        since.restart();
    }
}

bool isIntegerType(int typeId)
{
    return typeId == QMetaType::Int || typeId == QMetaType::UInt || typeId == QMetaType::LongLong ||
           typeId == QMetaType::ULongLong || typeId == QMetaType::Short ||
           typeId == QMetaType::UShort;
}

// The suffix follows each quoted name: columns a and b with " = ?" give a = ?, b = ? in the
// dialect's quotes, which is the SET list of an update.
QString quotedList(const db::Connection& a, const QStringList& names, const QString& suffix = {})
{
    QStringList out;
    for (const QString& n : names)
        out << a.dialect().quoteIdentifier(n) + suffix;
    return out.join(QStringLiteral(", "));
}

} // namespace

QString replyShapeError(const platform::ResultSet& reply, const QStringList& columnList,
                        const QList<TSyncClass::ListEntry>& entries)
{
    if (!reply.isOpen()) return QStringLiteral("پاسخ سايت خوانده نشد");
    return replyShapeError(reply.fields(), columnList, entries);
}

QString replyShapeError(const QList<platform::ResultField>& fields, const QStringList& columnList,
                        const QList<TSyncClass::ListEntry>& entries)
{
    // The number of fields is checked against columnList but the names against entries, position
    // by position, so entries must not be longer than columnList. The order matters as well: later
    // code reads the reply by these indexes.
    bool same = fields.size() == columnList.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = fields.at(i).name.compare(entries.at(i).name, Qt::CaseInsensitive) == 0;
    return same ? QString() : QStringLiteral("ستونهاي پاسخ سايت با ستونهاي خواسته شده يکي نيست");
}

// Converts one value from the site to the type its local column takes. False means the value
// cannot be read as that kind; a null or blank text is not an error and gives a null for every
// kind, before the companion date text is looked at.
bool localValue(const QVariant& site, SyncKind kind, const QVariant* dateText, QVariant* out)
{
    if (site.isNull() ||
        (site.typeId() == QMetaType::QString && trimText(site.toString()).isEmpty())) {
        *out = QVariant();
        return true;
    }
    switch (kind) {
    case SyncKind::Bit: {
        if (site.typeId() == QMetaType::Bool) {
            *out = qlonglong(site.toBool() ? 1 : 0);
            return true;
        }
        // No text is refused for a bit: "1" and " true " give 1, and whatever else is not blank,
        // such as "0" or "no", gives 0.
        const QString t = trimText(site.toString());
        *out = qlonglong(t == QLatin1String("1") ||
                         t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0);
        return true;
    }
    case SyncKind::DateTime: {
        // When a companion text came with the column, it decides and the date value itself is
        // ignored. "2024/02/05" becomes midnight of that day, a blank text gives null, and
        // "2024/02/30" is refused because there is no such day.
        if (dateText) {
            const QString t = trimText(dateText->toString());
            if (t.isEmpty()) {
                *out = QVariant();
                return true;
            }
            const QDate d = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
            if (!d.isValid()) return false;
            *out = QDateTime(d, QTime(0, 0));
            return true;
        }
        // Without a companion the value is first taken as a date-time; the plain yyyy/MM/dd form
        // is tried only when that fails.
        QDateTime dt = db::toDateTime(site);
        if (!dt.isValid()) {
            const QDate d =
                QDate::fromString(trimText(site.toString()), QStringLiteral("yyyy/MM/dd"));
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid()) return false;
        *out = dt;
        return true;
    }
    case SyncKind::Integer:
    case SyncKind::BigInt: {
        if (isIntegerType(site.typeId())) {
            *out = site.toLongLong();
            return true;
        }
        if (site.typeId() == QMetaType::Bool) {
            *out = qlonglong(site.toBool() ? 1 : 0);
            return true;
        }
        if (site.typeId() == QMetaType::Double) {
            // A double is taken for an integer column only when nothing is lost after the point:
            // 5.0 gives 5, while 5.5 and a non-finite value are refused rather than rounded.
            const double v = site.toDouble();
            if (!std::isfinite(v) || v != std::floor(v)) return false;
            *out = qlonglong(v);
            return true;
        }
        bool ok = false;
        const qlonglong n = trimText(site.toString()).toLongLong(&ok);
        if (!ok) return false;
        *out = n;
        return true;
    }
    case SyncKind::Float: {
        // Text such as "nan" or "inf" parses as a double, so a successful parse is not enough and
        // the value must also be finite.
        bool ok = false;
        const double v = site.typeId() == QMetaType::QString
                             ? trimText(site.toString()).toDouble(&ok)
                             : site.toDouble(&ok);
        if (!ok || !std::isfinite(v)) return false;
        *out = v;
        return true;
    }
    case SyncKind::Blob:
        *out = site.toByteArray();
        return true;
    // Text and memo leave the switch for the common ending, where a double is written with up to
    // 15 significant digits: 12.0 becomes "12" and 0.1 stays "0.1".
    case SyncKind::Text:
    case SyncKind::Memo:
        break;
    }
    *out = site.typeId() == QMetaType::Double ? QString::number(site.toDouble(), 'g', 15)
                                              : site.toString();
    return true;
}

// Gives one comparable text for a row's keys, so that site and local values match whatever their
// types: 7, "7" and " 007" all become "7". A key that is not a whole number is just trimmed and
// keeps its letter case. The separator keeps the pairs (1, 23) and (12, 3) apart.
QString keyText(const QVariantList& keyValues)
{
    QStringList parts;
    for (const QVariant& v : keyValues) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        parts << (ok ? QString::number(n) : v.toString().trimmed());
    }
    return parts.join(QChar(0x1f));
}

QHash<QString, QVariant> localRegionsOfKeys(db::Connection& a, const QString& table,
                                            const QString& keyColumn, const QString& regionColumn,
                                            const QVariantList& keys)
{
    QHash<QString, QVariant> out;
    const db::Dialect& d = a.dialect();
    const QString head = QStringLiteral("SELECT ") + d.quoteIdentifier(keyColumn) +
                         QStringLiteral(", ") + d.quoteIdentifier(regionColumn.toLower()) +
                         QStringLiteral(" FROM ") + d.quoteIdentifier(table) +
                         QStringLiteral(" WHERE ") + d.quoteIdentifier(keyColumn) +
                         QStringLiteral(" IN (");
    // Limits the placeholders in one statement: 600 keys are read as 256, 256 and 88. A key
    // without a local row is simply missing from the result, which callers take as "not here".
    constexpr int kBlock = 256;
    for (qsizetype from = 0; from < keys.size(); from += kBlock) {
        const QVariantList block = keys.mid(from, kBlock);
        const QStringList marks(block.size(), QStringLiteral("?"));
        const db::Rows rows =
            a.query(head + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), block);
        for (const QVariantList& r : rows.values)
            out.insert(keyText({r.value(0)}), r.value(1));
    }
    return out;
}

namespace
{

// The received columns written, the keys, and what the gate asks of each row.
struct ReceiveLayout {
    // Here reply is the field's index in the received block, and companion is the index of the
    // date text that belongs to it, or -1.
    struct Target {
        QString name;
        SyncKind kind;
        int reply;
        int companion;
    };
    QList<Target> targets;
    QList<Target> keys;
    // The constructor reports a plan it cannot use here instead of throwing. Both users check it
    // before they touch the packet.
    QString failure;
    // The gate's region column among the targets (-1: not received), and the statement that
    // reads the local row of a row's keys.
    int regionAt = -1;
    QString regionColumn;
    QString localRegion;
    bool fillRegion = false; // a new row without the column takes the session's region
    // The row's other references with a region among the targets (lower-case name, index): a
    // row is the session's only when each of them is too.
    QList<QPair<QString, int>> otherRefs;

    // The region of the local row of each of a block's keys (by keyText); a key without a row
    // here is not in it. One read for a table of one key column.
    using LocalRegions = QHash<QString, QVariant>;
    LocalRegions localRegions(db::Connection& a, const ReceivePlan& plan,
                              const QList<QVariantList>& keyRows) const
    {
        LocalRegions out;
        if (localRegion.isEmpty() || keyRows.isEmpty()) return out;
        // A key of several columns cannot go into a single IN list, so each row's region is read
        // by its own cached statement.
        if (keys.size() > 1) {
            for (const QVariantList& k : keyRows) {
                const db::Rows rows = a.queryCached(localRegion, k);
                if (!rows.isEmpty()) out.insert(keyText(k), rows.value(0, 0));
            }
            return out;
        }
        QVariantList values;
        for (const QVariantList& k : keyRows)
            values << k.first();
        return localRegionsOfKeys(a, plan.table, keys.first().name, regionColumn, values);
    }

    ReceiveLayout(db::Connection& a, const ReceivePlan& plan)
    {
        // A companion counts only when it stands directly after its column in the entries, so
        // their order must be kept.
        auto targetOf = [&](int i) {
            const TSyncClass::ListEntry& e = plan.entries.at(i);
            const int companion =
                i + 1 < plan.entries.size() && plan.entries.at(i + 1).companion ? i + 1 : -1;
            return Target{e.name, e.kind, i, companion};
        };
        // Chooses the columns to write. Expressions, companions, entries without a local column
        // and "_strdate" names are left out, as are read-only, identity, blob and memo columns.
        for (int i = 0; i < plan.entries.size(); ++i) {
            const TSyncClass::ListEntry& e = plan.entries.at(i);
            if (e.expression || e.companion || e.column < 0 ||
                e.name.contains(QLatin1String("_strdate")))
                continue;
            const SyncColumn& c = plan.columns.at(e.column);
            if (c.readOnly || c.identity || c.kind == SyncKind::Blob || c.kind == SyncKind::Memo)
                continue;
            targets << targetOf(i);
        }
        // Keys are looked up among all the entries that are not companions, not just the targets.
        // An identity column, which is never written, can therefore still serve to find the row. A
        // key that was not received makes the whole layout unusable.
        for (const QString& k : plan.keys) {
            int at = -1;
            for (int i = 0; i < plan.entries.size() && at < 0; ++i)
                if (!plan.entries.at(i).companion &&
                    plan.entries.at(i).name.compare(k, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0) {
                failure = QStringLiteral("کليد در ستونهاي دريافتي نيست: ") + k;
                return;
            }
            keys << targetOf(at);
        }
        if (targets.isEmpty()) failure = QStringLiteral("ستوني براي درج نيست");
        // Without a gate, or with a table for which it names no region column, the fields below
        // keep their defaults and admits() takes every row.
        if (!plan.gate) return;
        regionColumn = plan.gate->regionColumn(plan.table);
        if (regionColumn.isEmpty()) return;
        for (int i = 0; i < targets.size(); ++i)
            if (targets[i].name.compare(regionColumn, Qt::CaseInsensitive) == 0) regionAt = i;
        // The region column itself is left out here because admits() adds it separately, with the
        // value the row will really have.
        for (const QString& ref : plan.gate->referenceColumns(plan.table))
            for (int i = 0; i < targets.size(); ++i)
                if (ref.compare(regionColumn, Qt::CaseInsensitive) != 0 &&
                    targets[i].name.compare(ref, Qt::CaseInsensitive) == 0)
                    otherRefs.append({ref.toLower(), i});
        const db::Dialect& d = a.dialect();
        QStringList keyTerms;
        for (const Target& k : keys)
            keyTerms << d.quoteIdentifier(k.name) + QStringLiteral(" = ?");
        if (!keys.isEmpty())
            localRegion = QStringLiteral("SELECT ") + d.quoteIdentifier(regionColumn.toLower()) +
                          QStringLiteral(" FROM ") + d.quoteIdentifier(plan.table) +
                          QStringLiteral(" WHERE ") + keyTerms.join(QStringLiteral(" AND "));
        // A region is filled in only when the reply lacks the column, the gate does not reach
        // every region, and the column holds the region's code.
        fillRegion = regionAt < 0 && !plan.gate->reachesEveryRegion() &&
                     plan.gate->regionColumnHoldsCode(plan.table);
    }

    QStringList targetNames() const
    {
        QStringList out;
        for (const Target& t : targets)
            out << t.name;
        return out;
    }

    // Whether the gate takes the row; *fill is set to the region a new row takes.
    // `locals` holds the local rows' regions of the block (localRegions()).
    bool admits(const ReceivePlan& plan, const QVariantList& values, const QVariantList& keyValues,
                const LocalRegions& locals, QVariant* fill) const
    {
        *fill = QVariant();
        if (!plan.gate || regionColumn.isEmpty()) return true;
        bool localExists = false;
        QVariant local;
        if (!localRegion.isEmpty()) {
            // An absent key and a key whose local region is null are different cases: the first
            // leaves localExists false, the second sets it with a null region.
            const auto found = locals.constFind(keyText(keyValues));
            localExists = found != locals.constEnd();
            if (localExists) local = *found;
        }
        QVariant incoming;
        if (regionAt >= 0)
            incoming = values[regionAt];
        else if (localExists)
            incoming = local; // the update leaves the column as it is
        else if (fillRegion)
            incoming = *fill = plan.gate->region();
        if (!plan.gate->admitsRow(plan.table, incoming, localExists, local)) return false;
        // Judged through every reference it carries: an empty one says nothing.
        QVariantHash refs;
        // Row values stand in the order of targets, so the stored index finds each reference
        // directly. If all of them are empty, the region check above has already decided.
        for (const auto& [name, at] : otherRefs)
            if (!values[at].isNull() && !values[at].toString().trimmed().isEmpty())
                refs.insert(name, values[at]);
        if (refs.isEmpty()) return true;
        refs.insert(regionColumn.toLower(), incoming);
        return plan.gate->admitsValues(plan.table, refs, false, {});
    }
};

// The rows import type 1 deletes: its condition and the region's rows, the region's rows of the
// whole table, or the whole table.
struct DeleteReach {
    QString where; // empty: the whole table
    QVariantList values;

    // Works out the reach of the delete. Emptying the table takes the region's rows if the region
    // is limited, else the condition's rows together with those of emptyOf if that is limited,
    // else all rows. Without emptying, it takes the condition's rows, narrowed by a limited
    // region. The values are added in the order their placeholders appear in the text.
    explicit DeleteReach(const ReceivePlan& plan)
    {
        const bool kept = plan.region.limited();
        if (plan.emptyTable && kept) {
            where = plan.region.condition();
            values = plan.region.values();
        } else if (plan.emptyTable && plan.emptyOf.limited()) {
            where = QStringLiteral("(") + plan.where.local() + QStringLiteral(") OR ") +
                    plan.emptyOf.condition();
            values = plan.where.values + plan.emptyOf.values();
        } else if (!plan.emptyTable) {
            // The condition is one expression; the region's term is a conjunct beside it.
            where = plan.where.isEmpty()
                        ? QStringLiteral("1 = 1")
                        : QStringLiteral("(") + plan.where.local() + QLatin1Char(')');
            values = plan.where.values;
            if (kept) {
                where += QStringLiteral(" AND ") + plan.region.condition();
                values += plan.region.values();
            }
        }
        // The further reach narrows whichever case was chosen. The parentheses are needed because
        // the emptyOf form has an OR at its top level: (x) OR y must become ((x) OR y) AND
        // (reach), or the reach would bind to y alone.
        if (!plan.reach.isEmpty()) {
            where =
                (where.isEmpty() ? QString()
                                 : QStringLiteral("(") + where + u')' + QStringLiteral(" AND ")) +
                QStringLiteral("(") + plan.reach.local() + u')';
            values += plan.reach.values;
        }
    }
};

// The condition a received row must meet here: the copy's own and the further reach.
SyncWhere coveringCondition(const ReceivePlan& plan)
{
    // An empty condition makes uncovered() return no indexes, so no row is left out on this
    // ground.
    if (!plan.coverByCondition) return {};
    if (plan.reach.isEmpty()) return plan.where;
    if (plan.where.isEmpty()) return plan.reach;
    return SyncWhere(QStringLiteral("(") + plan.where.local() + QStringLiteral(") AND (") +
                         plan.reach.local() + u')',
                     plan.where.values + plan.reach.values);
}

// The indexes of the rows (values of the layout's targets, a filled region after them) that
// the copy's condition does not cover here.
QSet<int> uncovered(db::Connection& a, const ReceivePlan& plan, const QStringList& names,
                    const QString& filledColumn, const QList<QVariantList>& values,
                    const QVariantList& fills)
{
    const SyncWhere condition = coveringCondition(plan);
    if (condition.isEmpty() || values.isEmpty()) return {};
    QStringList columns = names;
    QList<QVariantList> rows = values;
    // The filled region becomes one more column and one more value in each row, so a condition on
    // the region can be judged for rows whose reply did not bring it.
    if (!filledColumn.isEmpty()) {
        columns << filledColumn;
        for (int i = 0; i < rows.size(); ++i)
            rows[i] << fills.value(i);
    }
    return rowsOutsideCondition(a, plan.table, columns, rows, condition);
}

} // namespace

// A dry run of the replacement: it reads the whole packet and passes each row through the same
// checks as applyReceivedRows, but writes nothing. False means that the packet could not be read
// or rewound, with the reason in *damage.
bool countReplace(db::Connection& a, const ReceivePlan& plan, platform::DataPacketRows& packet,
                  foundation::ReplaceCount* count, QString* damage)
{
    *count = {};
    const ReceiveLayout layout(a, plan);
    if (!layout.failure.isEmpty()) return true; // the apply says why
    platform::ResultSet reply;
    QSet<QString> brought;
    auto read = [&](const ReceiveLayout::Target& t, int row, QVariant* v) {
        const QVariant companion = t.companion >= 0 ? reply.value(row, t.companion) : QVariant();
        return localValue(reply.value(row, t.reply), t.kind,
                          t.companion >= 0 ? &companion : nullptr, v);
    };
    for (;;) {
        if (!packet.next(256, &reply, damage)) return false;
        // A block without rows is the end of the packet.
        const int n = reply.rowCount();
        if (n == 0) break;
        QList<QVariantList> blockValues, blockKeys;
        for (int row = 0; row < n; ++row) {
            QVariantList values, keyValues;
            bool readable = true;
            for (const ReceiveLayout::Target& t : layout.targets) {
                QVariant v;
                readable = readable && read(t, row, &v);
                values << v;
            }
            for (const ReceiveLayout::Target& k : layout.keys) {
                QVariant v;
                readable = readable && read(k, row, &v);
                keyValues << v;
            }
            if (!readable) continue; // the apply refuses the damaged value
            blockValues << values;
            blockKeys << keyValues;
        }
        // The regions are read for the whole block at once. blockValues and blockKeys must stay
        // aligned, since admits() is given both by the same index.
        const ReceiveLayout::LocalRegions locals = layout.localRegions(a, plan, blockKeys);
        QList<QVariantList> admittedValues, admittedKeys;
        QVariantList fills;
        for (int i = 0; i < blockValues.size(); ++i) {
            QVariant fill;
            if (!layout.admits(plan, blockValues[i], blockKeys[i], locals, &fill)) continue;
            admittedValues << blockValues[i];
            admittedKeys << blockKeys[i];
            fills << fill;
        }
        // The returned indexes refer to admittedValues, not to the block, which is why the keys
        // and fills were filtered along with it.
        const QSet<int> outside =
            uncovered(a, plan, layout.targetNames(),
                      layout.fillRegion ? layout.regionColumn : QString(), admittedValues, fills);
        for (int i = 0; i < admittedValues.size(); ++i) {
            if (outside.contains(i)) continue;
            // Two rows with the same key count twice here but stand once in brought, so this
            // figure can exceed the number of distinct keys.
            ++count->incomingOfReach;
            if (!admittedKeys[i].isEmpty()) brought.insert(keyText(admittedKeys[i]));
        }
    }
    // The same reach that the apply uses for its delete, so the local rows counted below are the
    // ones the delete condition selects.
    const DeleteReach reach(plan);
    QStringList keyNames;
    for (const ReceiveLayout::Target& k : layout.keys)
        keyNames << a.dialect().quoteIdentifier(k.name);
    const QString table = a.dialect().quoteIdentifier(plan.table);
    const QString where =
        reach.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + reach.where;
    // Without keys no local row can be matched with a received one, so all rows in reach count as
    // not brought back.
    if (keyNames.isEmpty()) {
        count->notBroughtBack =
            a.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + where, reach.values)
                .toLongLong();
    } else {
        const db::Rows local =
            a.query(QStringLiteral("SELECT ") + keyNames.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + table + where,
                    reach.values);
        // With local keys 1, 2, 3 and received keys 2, 3, 4, two rows are replaced, one is not
        // brought back and three are incoming.
        for (const QVariantList& v : local.values)
            ++(brought.contains(keyText(v)) ? count->replaced : count->notBroughtBack);
    }
    // The apply reads the same packet from its start, so it must be rewound after a count.
    return packet.rewind(damage);
}

// Writes the packet into the table: import type 1 deletes before it inserts, type 2 tries an
// update first. Rows the database refuses are listed and the others stay, while an unreadable
// value or packet, or a database error outside the row handling, undoes everything and is told in
// failure.
ReceiveOutcome applyReceivedRows(db::Connection& a, const ReceivePlan& plan,
                                 platform::DataPacketRows& packet)
{
    ReceiveOutcome out;
    const ReceiveLayout layout(a, plan);
    using Target = ReceiveLayout::Target;
    const QList<Target>& targets = layout.targets;
    const QList<Target>& keys = layout.keys;
    if (!layout.failure.isEmpty()) {
        out.failure = layout.failure;
        return out;
    }

    const QString table = a.dialect().quoteIdentifier(plan.table);
    // Statement columns and row values both follow the order of targets; the placeholders depend
    // on that.
    QStringList names, keyNames;
    for (const Target& t : targets)
        names << t.name;
    for (const Target& k : keys)
        keyNames << k.name;
    auto insertOf = [&](const QStringList& columns) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
               quotedList(a, columns) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    const QString insert = insertOf(names);
    const QString insertFilled =
        layout.fillRegion ? insertOf(names + QStringList{layout.regionColumn}) : QString();
    // The comma list becomes a condition: keys a and b give a = ? AND b = ?.
    const QString keyWhere = quotedList(a, keyNames, QStringLiteral(" = ?"))
                                 .replace(QStringLiteral(", "), QStringLiteral(" AND "));
    const bool kept = plan.region.limited();
    // Restricts the update to local rows inside the region and the further reach. A row with the
    // same key outside them is not touched, and the update then reports no rows.
    QString regionTerm = kept ? QStringLiteral(" AND ") + plan.region.condition() : QString();
    if (!plan.reach.isEmpty()) regionTerm += QStringLiteral(" AND (") + plan.reach.local() + u')';
    const QVariantList regionValues = plan.region.values() + plan.reach.values;
    const QString update = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                           quotedList(a, names, QStringLiteral(" = ?")) +
                           QStringLiteral(" WHERE ") + keyWhere + regionTerm;
    const DeleteReach reach(plan);
    // In this mode there is no delete up front. Each received row removes its own predecessor, and
    // local rows that the packet does not bring stay.
    const bool replaceByKeys = plan.importType == 1 && plan.deleteOnlyReplaced;
    const QString deleteReplaced =
        replaceByKeys && !keys.isEmpty()
            ? QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyWhere +
                  (reach.where.isEmpty() ? QString()
                                         : QStringLiteral(" AND (") + reach.where + u')')
            : QString();
    // Without a gate, the received column that says a row's region, -1 when the reply has none.
    int regionAt = -1;
    // This simpler region check is for plans without a gate; with one, the layout's admits()
    // judges the region instead.
    for (int i = 0; !plan.gate && kept && i < targets.size(); ++i)
        if (targets[i].name.compare(plan.region.column(), Qt::CaseInsensitive) == 0) regionAt = i;
    int setRegionAt = -1;
    for (int i = 0; !plan.regionColumn.isEmpty() && i < targets.size(); ++i)
        if (targets[i].name.compare(plan.regionColumn, Qt::CaseInsensitive) == 0) setRegionAt = i;

    platform::ResultSet reply; // the block of rows at hand
    auto read = [&](const Target& t, int row) {
        QVariant v;
        const QVariant companion = t.companion >= 0 ? reply.value(row, t.companion) : QVariant();
        if (!localValue(reply.value(row, t.reply), t.kind, t.companion >= 0 ? &companion : nullptr,
                        &v))
            throw Damaged{kDamaged + t.name + QStringLiteral("=") +
                          reply.value(row, t.reply).toString()};
        return v;
    };

    try {
        // The outer transaction covers the delete and all chunks. Leaving the block by an
        // exception, or without the commit near its end, undoes them together.
        db::Tx all(a);
        if (plan.importType == 1 && !replaceByKeys)
            a.exec(
                QStringLiteral("DELETE FROM ") + table +
                    (reach.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + reach.where),
                reach.values);
        if (plan.progress) plan.progress(0, packet.size());
        // The bound values follow the text of the update: SET columns, keys, region and reach. An
        // update that changes no row falls through to the insert. A non-null fill selects the
        // insert that has the extra region column.
        auto write = [&](const QVariantList& values, const QVariantList& keyValues,
                         const QVariant& fill) {
            if (plan.importType == 2 && !keys.isEmpty() &&
                a.execCached(update, values + keyValues + regionValues) > 0)
                return;
            if (!deleteReplaced.isEmpty()) a.execCached(deleteReplaced, keyValues + reach.values);
            if (fill.isNull())
                a.execCached(insert, values);
            else
                a.execCached(insertFilled, values + QVariantList{fill});
        };
        // Rows go in chunks under one savepoint; a chunk that meets a refusal is written again
        // row by row, each under its own, so only the refused rows are left out.
        constexpr int kChunk = 256;
        QList<QVariantList> chunkValues, chunkKeys;
        QVariantList chunkFill;
        for (;;) {
            QString damage;
            if (!packet.next(kChunk, &reply, &damage)) throw Unreadable{damage};
            const int n = reply.rowCount();
            if (n == 0) break;
            QList<QVariantList> readValues, readKeys;
            for (int row = 0; row < n; ++row) {
                QVariantList values;
                values.reserve(targets.size());
                for (const Target& t : targets)
                    values << read(t, row);
                // The plan's region replaces the received one before the check below, so that
                // check sees the value that will be stored.
                if (setRegionAt >= 0) values[setRegionAt] = plan.regionValue;
                if (regionAt >= 0 && !plan.region.holds(values[regionAt])) {
                    ++out.otherRegion;
                    continue;
                }
                QVariantList keyValues;
                // Keys are read from the reply again because a key column need not be among the
                // targets.
                for (const Target& k : keys)
                    keyValues << read(k, row);
                readValues << values;
                readKeys << keyValues;
            }
            chunkValues.clear();
            chunkKeys.clear();
            chunkFill.clear();
            // Read after any delete up front, so a row removed by it no longer counts as local.
            // All rows of the chunk are judged by this one reading, taken before the chunk's own
            // writes.
            const ReceiveLayout::LocalRegions locals = layout.localRegions(a, plan, readKeys);
            for (int i = 0; i < readValues.size(); ++i) {
                QVariant fill;
                if (!layout.admits(plan, readValues[i], readKeys[i], locals, &fill)) {
                    ++out.otherRegion;
                    continue;
                }
                chunkValues << readValues[i];
                chunkKeys << readKeys[i];
                chunkFill << fill;
            }
            const QSet<int> outside =
                uncovered(a, plan, names, layout.fillRegion ? layout.regionColumn : QString(),
                          chunkValues, chunkFill);
            // Goes from the end so that a removal does not shift the indexes still to be checked:
            // with 1 and 3 outside, removing 3 leaves 1 in its place. The three lists must shrink
            // together.
            for (int i = chunkValues.size() - 1; i >= 0; --i) {
                if (!outside.contains(i)) continue;
                chunkValues.removeAt(i);
                chunkKeys.removeAt(i);
                chunkFill.removeAt(i);
                ++out.outsideCondition;
            }
            bool whole = true;
            try {
                db::Tx chunk(a);
                for (int i = 0; i < chunkValues.size(); ++i)
                    write(chunkValues[i], chunkKeys[i], chunkFill[i]);
                chunk.commit();
                // Counted only after the commit, so a chunk that fails halfway adds nothing and
                // its rows are counted one by one below.
                out.written += chunkValues.size();
            } catch (const db::DbError&) {
                whole = false;
            }
            // Runs only after a chunk was undone. With one bad row in 256, the other 255 are
            // written here and the bad one is reported.
            for (int i = 0; !whole && i < chunkValues.size(); ++i) {
                try {
                    db::Tx one(a);
                    write(chunkValues[i], chunkKeys[i], chunkFill[i]);
                    one.commit();
                    ++out.written;
                } catch (const db::DbError& e) {
                    RefusedRow refused;
                    QStringList key;
                    // Without keys the row is named by its first written column; the layout check
                    // guarantees that there is one.
                    if (keys.isEmpty())
                        key << targets.first().name + QLatin1Char('=') +
                                   chunkValues[i].first().toString();
                    for (int k = 0; k < keys.size(); ++k)
                        key << keys[k].name + QLatin1Char('=') + chunkKeys[i][k].toString();
                    refused.key = key.join(QStringLiteral(", "));
                    refused.error = db::FormatDbErrorText(a, e.text());
                    out.refused << refused;
                }
            }
            if (plan.progress) plan.progress(packet.position(), packet.size());
            pumpEvents();
        }
        // Without a row written, the delete is undone with the rest.
        if (!plan.keepWhenNoneWritten || out.written > 0) all.commit();
        out.rows = packet.rowsRead();
        if (plan.progress) plan.progress(packet.size(), packet.size());
    } catch (const Unreadable& u) {
        // The transaction is undone by now, so the counts gathered on the way no longer describe
        // the table and are cleared. The unreadable flag sets a broken packet apart from a bad
        // value or a database error.
        out.written = 0;
        out.refused.clear();
        out.otherRegion = 0;
        out.outsideCondition = 0;
        out.failure = u.text;
        out.unreadable = true;
    } catch (const Damaged& d) {
        out.written = 0;
        out.refused.clear();
        out.failure = d.text;
    } catch (const db::DbError& e) {
        out.written = 0;
        out.refused.clear();
        out.failure = db::FormatDbErrorText(a, e.text());
    }
    return out;
}

struct LocalRows::Data {
    explicit Data(QSqlDatabase db) : q(db) {}
    QSqlQuery q;
    QList<bool> dates;
};

// Opens the query at once and throws a DbError when it cannot be prepared or run. The table is
// named F, as in count(), so a condition may use that name in both.
LocalRows::LocalRows(db::Connection& a, const QString& table, const QStringList& columns,
                     const SyncWhere& where, const QStringList& orderBy)
    : d(std::make_unique<Data>(a.database()))
{
    QString sql = QStringLiteral("SELECT ") + quotedList(a, columns) + QStringLiteral(" FROM ") +
                  a.dialect().quoteIdentifier(table) + QStringLiteral(" F");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.local();
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + quotedList(a, orderBy);
    // Rows are only read onward, so the driver need not keep those already passed.
    d->q.setForwardOnly(true);
    bool ok = d->q.prepare(sql);
    for (const QVariant& v : where.values)
        d->q.addBindValue(db::toDbValue(v, a.dialect().driver()));
    ok = ok && d->q.exec();
    if (!ok) {
        // The database's own message is preferred; Qt's general text is used when the driver gives
        // none.
        const QSqlError e = d->q.lastError();
        throw db::DbError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
}

LocalRows::~LocalRows() = default;

bool LocalRows::next()
{
    // Must return true once before value() is read, and value() then refers to that row until the
    // next call.
    return d->q.next();
}

QVariant LocalRows::value(int column) const
{
    return d->q.value(column);
}

qint64 LocalRows::count(db::Connection& a, const QString& table, const SyncWhere& where)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + a.dialect().quoteIdentifier(table) +
                  QStringLiteral(" F");
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.local();
    return a.scalar(sql, where.values).toLongLong();
}

// Sends the rows the plan's condition selects, as one statement each. Errors of the site are
// collected in batchErrors, while a missing key column or a failed local query throws before a
// request is started.
SendOutcome sendRows(db::Connection& a, TWebConnectionEx& site, const SendPlan& plan)
{
    SendOutcome out;
    RowStatementShape shape;
    shape.table = plan.table;
    shape.syncRegionId = plan.syncRegionId;
    shape.importType = plan.importType;
    shape.columnText = plan.columnText;
    shape.idOffset = plan.idOffset;
    QStringList select;
    // The select list and shape.columns grow together, so an index in one is the same column in
    // the other and in the rows read.
    for (const TSyncClass::ListEntry& e : plan.entries) {
        select << e.name;
        shape.columns.append(
            {e.name, e.kind, plan.offsetColumns.contains(e.name, Qt::CaseInsensitive)});
    }
    auto indexOf = [&](const QString& name) {
        for (int i = 0; i < shape.columns.size(); ++i)
            if (shape.columns[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    };
    for (const QString& k : plan.keys) {
        const int i = indexOf(k);
        // A key must be among the sent columns, since the statement is built on its index. An
        // offset column that is not sent is merely passed over below.
        if (i < 0) throw db::DbError(QStringLiteral("کليد در ستونهاي ارسالي نيست: ") + k);
        shape.keys << i;
    }
    for (const QString& o : plan.offsetColumns) {
        const int i = indexOf(o);
        if (i >= 0) shape.offsetColumns << i;
    }
    const int degree = plan.orgs ? indexOf(QStringLiteral("degree")) : -1;
    int orgType = -1;
    if (degree >= 0) {
        // The extra column goes last, past the end of shape.columns: with 8 columns sent it has
        // index 8. The loop that gathers the values therefore never puts it into a statement.
        orgType = int(select.size());
        select << QStringLiteral("org_types_id");
    }
    const qint64 total = LocalRows::count(a, plan.table, plan.where);
    if (plan.progress) plan.progress(0, total);
    // In key order, so that the rows of each request do not depend on where the database
    // happens to keep them.
    QStringList keyColumns;
    for (int k : shape.keys)
        keyColumns << shape.columns[k].name;
    LocalRows rows(a, plan.table, select, plan.where, keyColumns);
    // A full request is sent and the next one built while the site runs it; it is sent only
    // once the reply of the one before has come, so the site sees the requests in the same
    // order and none after a failed one.
    QStringList pending;
    QStringList sent;
    bool failed = false;
    // Waits for the request under way, if there is one. On failure its statements are moved back
    // into pending, replacing those built meanwhile, so that the final step repeats exactly the
    // failed request.
    auto finishSent = [&] {
        if (sent.isEmpty()) return;
        if (site.FinishExecuteAtSite() < 0) {
            out.batchErrors << site.GetConnectionLastError();
            pending = std::move(sent);
            failed = true;
        }
        sent.clear();
    };
    qint64 read = 0;
    QVariantList values;
    while (rows.next()) {
        values.clear();
        // A date goes as its stored value: the statement writes only its day, read without
        // making a local date-time of it.
        for (int i = 0; i < shape.columns.size(); ++i)
            values << rows.value(i);
        QSet<int> leave;
        // For organisations of this type the degree column is passed as one to leave out of the
        // statement.
        if (orgType >= 0 && rows.value(orgType).toLongLong() == 24) leave.insert(degree);
        pending << rowStatement(shape, values, leave) + QLatin1Char(';');
        ++read;
        // With 120 rows, the first request starts at row 50; at row 100 its reply is awaited and
        // the second starts; the last 20 remain for the end. If the first fails, that is noticed
        // at row 100, rows 1 to 50 are repeated and rows 51 to 120 are not sent.
        if (pending.size() == 50) {
            finishSent();
            if (failed) break;
            sent = std::move(pending);
            pending.clear();
            site.StartExecuteListAtSite(sent);
        }
        if (plan.progress) plan.progress(read, total);
        pumpEvents();
    }
    // The last full request must be answered before the remainder goes out, which keeps the order
    // and stops the remainder if that request failed.
    if (!failed) finishSent();
    // The request that failed is sent once more (the rows after it are not sent); a part of a
    // staged send is not, since the site may have kept it.
    if (failed && site.Staged()) return out;
    // Sends either the remainder of fewer than 50 rows or the repeated request, and waits for the
    // answer. A repeat that fails too adds a second error.
    if (!pending.isEmpty() && site.ExecuteListAtSite(pending) < 0)
        out.batchErrors << site.GetConnectionLastError();
    // This is the number of rows selected here, not of those the site accepted; batchErrors tells
    // whether some requests failed.
    out.rows = total;
    return out;
}

} // namespace exchange
