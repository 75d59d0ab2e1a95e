/*
 * Finds the values a coded report field can take and lets the user pick one. codedValuesStatement
 * follows the field to its master field, builds a SELECT over the master's table and narrows it by
 * region and by secret rows; pickCodedValue runs that statement in a search dialog. An empty
 * statement is the sign that there is nothing to offer, and the picker then returns false without
 * opening the dialog.
 */
#include "reports/report_value_pick.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/rows.h"
#include "platform/trim.h"
#include "reports/report_region.h"
#include "server/common/secret_data.h"
#include "widgets/search_dialog.h"

namespace reports
{

namespace
{

// A null master reads as 0, which the callers take as "not coded".
qint64 masterOf(db::Connection& a, qint64 fieldId)
{
    const QVariant m =
        a.scalar(QStringLiteral("SELECT masterfield FROM v_al_fields WHERE id = ?"), {fieldId});
    return m.isNull() ? 0 : m.toLongLong();
}

} // namespace

// Looks at the master alone, so a true here does not promise a statement: codedValuesStatement can
// still come back empty.
bool isCodedField(db::Connection& a, qint64 fieldId)
{
    return fieldId != 0 && masterOf(a, fieldId) != 0;
}

CodedValues codedValuesStatement(db::Connection& a, const foundation::Session& s, qint64 fieldId)
{
    const qint64 master = masterOf(a, fieldId);
    if (master == 0) return {};
    const db::Rows m = a.query(
        QStringLiteral("SELECT VW_al_tables_Forms.table_name, v_al_fields.table_id, "
                       "v_al_fields.field_name FROM v_al_fields INNER JOIN VW_al_tables_Forms ON "
                       "VW_al_tables_Forms.id = v_al_fields.table_id WHERE v_al_fields.id = ?"),
        {master});
    if (m.isEmpty()) return {};
    const QString table = trimText(m[0].text(QStringLiteral("table_name")));
    const QString code = trimText(m[0].text(QStringLiteral("field_name")));
    // The first identifier column by id becomes the title; without one the code column serves as
    // both title and code.
    const db::Rows ident = a.query(QStringLiteral("SELECT field_name FROM v_al_fields WHERE "
                                                  "identifier = 1 AND table_id = ? ORDER BY id"),
                                   {m[0].integer(QStringLiteral("table_id"))});
    const QString title =
        ident.isEmpty() ? code : trimText(ident[0].text(QStringLiteral("field_name")));
    using db::Dialect;
    // Names cannot be bound as values and go into the SQL text, so they are checked before the
    // statement is built.
    if (!Dialect::isPlainIdentifier(table) || !Dialect::isPlainIdentifier(code) ||
        !Dialect::isPlainIdentifier(title))
        return {};
    // Both columns are tested because both are selected.
    if (!s.IsAdmin &&
        (isSecretTable(table) || isSecretColumn(table, code) || isSecretColumn(table, title)))
        return {};
    const Dialect& d = a.dialect();
    const QString quoted = d.quoteIdentifier(table);
    CodedValues out{QStringLiteral("SELECT DISTINCT %1 AS title, %2 AS code FROM %3")
                        .arg(d.quoteIdentifier(title), d.quoteIdentifier(code), quoted),
                    {}};
    const RegionTerm term = regionTermOf(a, int(m[0].integer(QStringLiteral("table_id"))), quoted,
                                         foundation::reportRegionOf(a, s));
    QStringList where;
    if (!term.sql.isEmpty()) {
        where << term.sql;
        // Assigned here and appended to below: the values must follow the order of the conditions
        // in `where`, region first.
        out.values = term.values;
    }
    // The secret rows are the administrator's alone.
    const server::SecretRows secret = server::secretRowsOf(table);
    if (!s.IsAdmin && !secret.column.isEmpty()) {
        where << server::publicRowsCondition(table,
                                             quoted + u'.' + d.quoteIdentifier(secret.column));
        for (const QString& v : secret.values)
            out.values << v;
    }
    if (!where.isEmpty())
        out.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return out;
}

// Writes to *code only on true; on a false return the caller's value stays as it was.
bool pickCodedValue(QWidget* parent, db::Connection& a, const foundation::Session& s,
                    qint64 fieldId, const QString& preset, QString* code)
{
    const CodedValues list = codedValuesStatement(a, s, fieldId);
    if (list.sql.isEmpty()) return false;
    DataSet source(a, list.sql, list.values);
    source.setReadOnly(true);
    source.open();
    TFarsiSearchDLG dlg(parent);
    // "title" and "code" are the aliases given in codedValuesStatement, so the two places must
    // change together.
    dlg.ShowPickList(&source, QStringLiteral("title"), QStringLiteral("code"),
                     {QStringLiteral("code"), QStringLiteral("title")},
                     {QStringLiteral("کد"), QStringLiteral("عنوان")}, nullptr, 1, preset);
    // A row taken is a choice, whatever its code (0 included).
    if (dlg.result() != QDialog::Accepted || dlg.SelectedKeys.isEmpty()) return false;
    *code = dlg.SelectedKey;
    return true;
}

} // namespace reports
