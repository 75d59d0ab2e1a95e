#include "server/common/region_engine.h"

#include "db/connection.h"
#include "db/db_error.h"
#include "server/common/region_map.h"

#include <QSet>

namespace server
{

namespace
{

// Whether the region code `e` (not null) is one the session `region` writes: its own, or a
// region outside its province (a person of another province fetched as teaching-fee staff keeps
// his region); never a region of the province nor a shared code.
QString writable(const QString& e, const QString& region)
{
    return QStringLiteral("(%1 = %2 OR (%1 NOT IN (%3, %4) AND NOT EXISTS (SELECT 1 FROM "
                          "b_regions rz_r WHERE rz_r.code = %1 AND (rz_r.state_id IS NULL OR "
                          "rz_r.state_id = (SELECT rz_own.state_id FROM b_regions rz_own WHERE "
                          "rz_own.code = %2)))))")
        .arg(e, region)
        .arg(kCountryWideRegion)
        .arg(kProvinceWideRegion);
}

// Whether the row `row` (NEW or OLD) is of the region `region` (an SQL expression), by the
// table's ownership. The expression is never null. `read` gives, when it has one, the region of
// a reference that is no code of the row (read beforehand, once).
QString owned(const RegionalTable& t, const QString& row, const QString& region,
              const QStringList& read = {})
{
    QStringList terms;
    const std::span<const RegionRef> refs = t.references();
    const auto regionOf = [&](const RegionRef& ref) {
        const qsizetype k = &ref - refs.data();
        return ref.kind != RegionRefKind::Code && k < read.size() ? read[k]
                                                                  : regionExpression(ref, row);
    };
    // A reference read through its table in one lookup, where no variable holds its region:
    // `test` of the region column (%1), `none` when no row is found.
    const auto throughOnce = [&](const RegionRef& ref, const QString& test, int none) {
        const RegionThrough through = regionThrough(ref.kind);
        const QString r = QStringLiteral("rz_x.") + through.region;
        return QStringLiteral("COALESCE((SELECT CASE WHEN %1 THEN 1 ELSE 0 END FROM %2 rz_x WHERE "
                              "rz_x.%3 = %4.%5), %6)")
            .arg(test.arg(r, writable(r, region)), through.table, through.key, row,
                 QLatin1String(ref.column))
            .arg(none);
    };
    const auto once = [&](const RegionRef& ref) {
        return read.isEmpty() && ref.kind != RegionRefKind::Code &&
               ref.kind != RegionRefKind::Event;
    };
    switch (t.ownership) {
    case RegionOwnership::Every:
        for (const RegionRef& ref : refs) {
            if (once(ref)) {
                terms << throughOnce(ref, QStringLiteral("%1 IS NULL OR %2"), 1);
                continue;
            }
            const QString e = regionOf(ref);
            terms << QStringLiteral("(%1 IS NULL OR %2)").arg(e, writable(e, region));
        }
        // A row whose region code is empty is a shared row, not the region's.
        if (refs.front().kind == RegionRefKind::Code)
            terms << regionExpression(refs.front(), row) + QStringLiteral(" IS NOT NULL");
        return QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    case RegionOwnership::Any:
        for (const RegionRef& ref : refs) {
            if (once(ref)) {
                terms << throughOnce(ref, QStringLiteral("%1 IS NOT NULL AND %2"), 0);
                continue;
            }
            const QString e = regionOf(ref);
            terms << QStringLiteral("(%1 IS NOT NULL AND %2)").arg(e, writable(e, region));
        }
        return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    case RegionOwnership::Province: {
        const QString e = regionOf(refs.front());
        return QStringLiteral("(%1 NOT IN (%3, %4) AND EXISTS (SELECT 1 FROM b_regions rz_a JOIN "
                              "b_regions rz_b ON rz_b.state_id = rz_a.state_id WHERE rz_a.code = "
                              "%1 AND rz_b.code = %2))")
            .arg(e, region)
            .arg(kCountryWideRegion)
            .arg(kProvinceWideRegion);
    }
    }
    return QStringLiteral("(1 = 0)");
}

// An update of a region session never moves a row to another region: its region codes stay
// (an empty one may be filled).
QString unmoved(const RegionalTable& t, bool postgres)
{
    QStringList terms;
    for (const RegionRef& ref : t.references())
        if (ref.kind == RegionRefKind::Code)
            terms << (postgres ? QStringLiteral("(OLD.%1 IS NULL OR NEW.%1 IS NOT DISTINCT FROM "
                                                "OLD.%1)")
                               : QStringLiteral("(OLD.%1 IS NULL OR NEW.%1 IS OLD.%1)"))
                         .arg(QLatin1String(ref.column));
    return terms.isEmpty()
               ? QStringLiteral("(1 = 1)")
               : QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

// Whether an update leaves every reference of the row as it was: the row is then the region's
// after it exactly when it was before, and its region codes stay.
QString sameReferences(const RegionalTable& t, bool postgres)
{
    QStringList terms;
    for (const RegionRef& ref : t.references())
        terms << (postgres ? QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1")
                           : QStringLiteral("NEW.%1 IS OLD.%1"))
                     .arg(QLatin1String(ref.column));
    return QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}

QString sqlText(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QSet<QString> existingTables(db::Connection& a)
{
    const db::Rows rows =
        a.dialect().isSqlite()
            ? a.query(QStringLiteral("SELECT lower(name) FROM main.sqlite_master WHERE type = "
                                     "'table'"))
            : a.query(QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                                     "WHERE table_schema = current_schema() AND table_type = "
                                     "'BASE TABLE'"));
    QSet<QString> out;
    for (int i = 0; i < rows.size(); ++i)
        out.insert(rows.value(i, 0).toString());
    return out;
}

QString pgRaise()
{
    return QStringLiteral("RAISE EXCEPTION USING MESSAGE = %1, ERRCODE = '42501';")
        .arg(sqlText(db::regionRefusalText()));
}

// Whether the row `row` is of the region `region` by its references' regions alone, without
// reading a table: every reference's region is empty or the session's (one of them the
// session's, for Any), so the row is owned(). False is no refusal: owned() decides then.
// Empty for the province's lists.
QString plainlyOwned(const RegionalTable& t, const QString& row, const QString& region,
                     const QStringList& read)
{
    QStringList terms;
    const std::span<const RegionRef> refs = t.references();
    for (qsizetype k = 0; k < qsizetype(refs.size()); ++k) {
        const QString e =
            refs[k].kind == RegionRefKind::Code ? regionExpression(refs[k], row) : read[k];
        switch (t.ownership) {
        case RegionOwnership::Every:
            terms << QStringLiteral("(%1 IS NULL OR %1 = %2)").arg(e, region);
            break;
        case RegionOwnership::Any:
            terms << QStringLiteral("%1 = %2").arg(e, region);
            break;
        case RegionOwnership::Province:
            return {};
        }
    }
    if (t.ownership == RegionOwnership::Any)
        return QStringLiteral("COALESCE(%1, false)").arg(terms.join(QStringLiteral(" OR ")));
    if (refs.front().kind == RegionRefKind::Code)
        terms << regionExpression(refs.front(), row) + QStringLiteral(" IS NOT NULL");
    return QStringLiteral("COALESCE(%1, false)").arg(terms.join(QStringLiteral(" AND ")));
}

// A statement reading the region of the reference `ref` (no code of the row) in `row` into the
// variable `name`: null when no row is found.
QString pgReadRegion(const RegionRef& ref, const QString& row, const QString& name)
{
    const QString value = row + u'.' + QLatin1String(ref.column);
    if (ref.kind == RegionRefKind::Event)
        return QStringLiteral("SELECT m.f_mna INTO %1 FROM p_events e JOIN p_master_1 m ON "
                              "m.f_cod = e.f_prs WHERE e.id = %2; ")
            .arg(name, value);
    const RegionThrough t = regionThrough(ref.kind);
    return QStringLiteral("SELECT %1 INTO %2 FROM %3 WHERE %4 = %5; ")
        .arg(t.region, name, t.table, t.key, value);
}

// The row function reads the region of each reference that is no code of the row once, into a
// variable (a plain select: no subquery a row), where the check names it several times. A row
// plainly the region's is let through by a test plpgsql evaluates without a query; only the
// others run the whole check, whose lookups need one.
QString pgRowFunction(const RegionalTable& t)
{
    const QString s = QStringLiteral("rz_session_region");
    QString declare, readOld, readNew;
    QStringList read;
    const std::span<const RegionRef> refs = t.references();
    for (qsizetype k = 0; k < qsizetype(refs.size()); ++k) {
        const QString name = QStringLiteral("rz_ref%1").arg(k + 1);
        read << name;
        if (refs[k].kind == RegionRefKind::Code) continue;
        declare += QStringLiteral(" %1 bigint;").arg(name);
        readOld += pgReadRegion(refs[k], QStringLiteral("OLD"), name);
        readNew += pgReadRegion(refs[k], QStringLiteral("NEW"), name);
    }
    // `IF NOT owned THEN raise`, the whole check only where the plain test does not pass.
    const QString raise = pgRaise();
    const auto refuseUnless = [&](const QString& row, const QString& also) {
        const QString plain = plainlyOwned(t, row, s, read);
        const QString whole = also.isEmpty()
                                  ? owned(t, row, s, read)
                                  : QStringLiteral("(%1 AND %2)").arg(owned(t, row, s, read), also);
        const QString check = QStringLiteral("IF NOT %1 THEN %2 END IF;").arg(whole, raise);
        if (plain.isEmpty()) return check;
        return QStringLiteral("IF NOT %1 THEN %2 END IF;")
            .arg(also.isEmpty() ? plain : QStringLiteral("(%1 AND %2)").arg(plain, also), check);
    };
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION rz_region_%1() RETURNS trigger LANGUAGE plpgsql AS "
               "$rz$\nDECLARE rz_session_region integer := NULLIF(current_setting('%2', true), "
               "'')::integer;%6\n"
               "BEGIN\n"
               "IF rz_session_region IS NOT NULL THEN\n"
               "  IF TG_OP <> 'INSERT' THEN %7%3 END IF;\n"
               "  IF TG_OP = 'INSERT' THEN %8%4\n"
               "  ELSIF TG_OP = 'UPDATE' THEN\n"
               "    IF NOT %5 THEN %8%9 END IF;\n"
               "  END IF;\n"
               "END IF;\n"
               "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
               "RETURN NEW;\n"
               "END $rz$")
        .arg(QLatin1String(t.table), QLatin1String(kRegionSetting),
             refuseUnless(QStringLiteral("OLD"), {}), refuseUnless(QStringLiteral("NEW"), {}),
             sameReferences(t, true), declare, readOld, readNew)
        .arg(refuseUnless(QStringLiteral("NEW"), unmoved(t, true)));
}

// When a row trigger calls its function (`op`: INSERT, UPDATE or DELETE): on a region session's
// connection only, and not for a row whose own region codes already show it the region's (every
// reference of the table is a code naming the session's region, and an update leaves them), so
// that the common write costs no call.
QString pgCallWhen(const RegionalTable& t, const QString& op)
{
    const QString session =
        QStringLiteral("CAST(NULLIF(current_setting('%1', true), '') AS integer)")
            .arg(QLatin1String(kRegionSetting));
    QString when = session + QStringLiteral(" IS NOT NULL");
    bool codesOnly = t.ownership == RegionOwnership::Every;
    for (const RegionRef& ref : t.references())
        codesOnly = codesOnly && ref.kind == RegionRefKind::Code;
    if (!codesOnly) return when;
    const auto codes = [&](const QString& row) {
        QStringList terms;
        for (const RegionRef& ref : t.references())
            terms << QStringLiteral("%1.%2 = %3").arg(row, QLatin1String(ref.column), session);
        return terms.join(QStringLiteral(" AND "));
    };
    const QString ownCodes =
        op == QLatin1String("INSERT") ? codes(QStringLiteral("NEW"))
        : op == QLatin1String("DELETE")
            ? codes(QStringLiteral("OLD"))
            : codes(QStringLiteral("OLD")) + QStringLiteral(" AND ") + codes(QStringLiteral("NEW"));
    // The setting is read once where the codes name it (when none is set they give null).
    return QStringLiteral("NOT COALESCE(%1, %2 IS NULL)").arg(ownCodes, session);
}

QStringList sqliteTriggers(const RegionalTable& t, int region)
{
    const QString r = QString::number(region);
    const QString raise =
        QStringLiteral("BEGIN SELECT RAISE(ABORT, %1); END").arg(sqlText(db::regionRefusalText()));
    const QString table = QLatin1String(t.table);
    const QString oldOwned = owned(t, QStringLiteral("OLD"), r);
    const QString newOwned = owned(t, QStringLiteral("NEW"), r);
    const QString head =
        QStringLiteral("CREATE TEMP TRIGGER rz_region_%1_%2 BEFORE %3 ON main.%1 ");
    return {
        head.arg(table, QStringLiteral("i"), QStringLiteral("INSERT")) +
            QStringLiteral("WHEN NOT %1 ").arg(newOwned) + raise,
        head.arg(table, QStringLiteral("u"), QStringLiteral("UPDATE")) +
            QStringLiteral("WHEN NOT (%1 AND (%4 OR (%2 AND %3))) ")
                .arg(oldOwned, newOwned, unmoved(t, false), sameReferences(t, false)) +
            raise,
        head.arg(table, QStringLiteral("d"), QStringLiteral("DELETE")) +
            QStringLiteral("WHEN NOT %1 ").arg(oldOwned) + raise,
    };
}

void dropSqliteRule(db::Connection& c)
{
    const db::Rows rows = c.query(QStringLiteral(
        "SELECT name FROM temp.sqlite_master WHERE type = 'trigger' AND name LIKE 'rz_region_%'"));
    for (int i = 0; i < rows.size(); ++i)
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(rows.value(i, 0).toString()));
}

} // namespace

QStringList regionRuleSchema(db::Connection& a)
{
    const QSet<QString> tables = existingTables(a);
    QStringList out;
    out << QStringLiteral("CREATE OR REPLACE FUNCTION rz_region_truncate() RETURNS trigger "
                          "LANGUAGE plpgsql AS $rz$\nBEGIN\n"
                          "IF NULLIF(current_setting('%1', true), '') IS NOT NULL THEN %2 "
                          "END IF;\nRETURN NULL;\nEND $rz$")
               .arg(QLatin1String(kRegionSetting), pgRaise());
    for (const RegionalTable& t : regionalTables()) {
        const QString table = QLatin1String(t.table);
        if (!tables.contains(table)) continue;
        out << pgRowFunction(t)
            << QStringLiteral("DROP TRIGGER IF EXISTS rz_region_row ON %1").arg(table);
        // One trigger an event, as a condition may read OLD or NEW only where the event has it.
        // The insert's is an AFTER trigger: a BEFORE row trigger makes COPY write row by row.
        for (const QString& op :
             {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")}) {
            const QString name = QStringLiteral("rz_region_") + op.left(3).toLower();
            const QString when =
                op == QLatin1String("INSERT") ? QStringLiteral("AFTER") : QStringLiteral("BEFORE");
            out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table)
                << QStringLiteral("CREATE TRIGGER %1 %5 %2 ON %3 FOR EACH ROW WHEN (%4) "
                                  "EXECUTE FUNCTION rz_region_%3()")
                       .arg(name, op, table, pgCallWhen(t, op), when);
        }
        out << QStringLiteral("DROP TRIGGER IF EXISTS rz_region_truncate ON %1").arg(table)
            << QStringLiteral("CREATE TRIGGER rz_region_truncate BEFORE TRUNCATE ON %1 FOR EACH "
                              "STATEMENT EXECUTE FUNCTION rz_region_truncate()")
                   .arg(table);
    }
    return out;
}

void applyRegionRule(db::Connection& c, int region)
{
    if (c.dialect().isPostgres()) {
        c.query(
            QStringLiteral("SELECT set_config('%1', ?, false)").arg(QLatin1String(kRegionSetting)),
            {region == 0 ? QString() : QString::number(region)});
        return;
    }
    dropSqliteRule(c);
    if (region == 0) return;
    // An insert or replace deletes the row it replaces through the delete trigger.
    c.exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
    const QSet<QString> tables = existingTables(c);
    for (const RegionalTable& t : regionalTables()) {
        if (!tables.contains(QLatin1String(t.table))) continue;
        for (const QString& sql : sqliteTriggers(t, region))
            c.exec(sql);
    }
}

} // namespace server
