/*
 * Turns a form's bracketed field titles into SQL text, checks a form before it is stored, and
 * duplicates a form in the database. The translator works on the field list that loadFormulaFields
 * reads from the dictionary, so the two belong together. The checks touch no database and answer
 * with a refusal text or nullopt. The copy writes the form row, its fields, the field id counter
 * and the period links under one transaction.
 */
#include "orgs/org_forms_logic.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/transaction.h"

namespace orgs
{

int orgDetailsTableId(db::Connection& a)
{
    return a
        .scalar(
            QStringLiteral("SELECT id FROM al_tables WHERE lower(table_name) = 'b_org_details'"))
        .toInt();
}

// The order by title matters to TranslateFormFormula, which takes the first field whose title fits
// when two share one.
QList<TFormulafield> loadFormulaFields(db::Connection& a)
{
    QList<TFormulafield> list;
    const db::Rows rows =
        a.query(QStringLiteral("SELECT id, field_name, field_title FROM al_fields "
                               "WHERE table_id = ? ORDER BY field_title"),
                {orgDetailsTableId(a)});
    for (int i = 0; i < rows.size(); ++i)
        list << TFormulafield{int(rows[i].integer(QStringLiteral("id"))),
                              rows[i].text(QStringLiteral("field_name")),
                              rows[i].text(QStringLiteral("field_title"))};
    return list;
}

// Copies the source character by character and swaps each bracketed title for its column. With a
// field titled Boys and named boy_count, "[Boys] > 0" becomes "boy_count > 0" for kind 1 and
// "inserted.boy_count > 0" for any other kind.
std::optional<QString> TranslateFormFormula(const QString& source, int kind,
                                            const QList<TFormulafield>& fields, QString* error)
{
    if (source.trimmed().isEmpty()) return QString();
    QString out, title;
    bool inside = false;
    for (const QChar ch : source) {
        if (ch == u'[') {
            inside = true;
            title.clear();
        } else if (ch == u']') {
            inside = false;
            const TFormulafield* match = nullptr;
            // Spaces around a title are ignored on both sides; letter case is not.
            for (const TFormulafield& f : fields)
                if (f.FieldTitle.trimmed() == title.trimmed()) {
                    match = &f;
                    break;
                }
            if (!match) {
                // The message carries the title as typed; a caller that passes no error pointer
                // gets nullopt alone.
                if (error) *error = title + QStringLiteral(" ناشناس است ");
                return std::nullopt;
            }
            out += (kind == 1 ? QString() : QStringLiteral("inserted.")) + match->FieldName;
        } else if (inside) {
            title += ch;
        } else {
            out += ch;
        }
    }
    // The search text includes the opening bracket, so the word's own argument becomes the third
    // one of the call: the word followed by "[Boys])" ends as
    // "dbo.b_check_MatchSex(inserted.org_id , 2 , inserted.boy_count)". This step runs for both
    // kinds.
    out.replace(QStringLiteral("جنس_دخترانه("),
                QStringLiteral("dbo.b_check_MatchSex(inserted.org_id , 2 , "));
    out.replace(QStringLiteral("جنس_پسرانه("),
                QStringLiteral("dbo.b_check_MatchSex(inserted.org_id , 1 , "));
    return out;
}

// In colField and rowField 1 stands for byField, 2 for byBase and 3 for byCourse; zero or less
// means unused. The first failing check decides the message.
std::optional<QString> checkFormLayout(const FormLayout& f)
{
    if (!f.showInForm) return std::nullopt;
    const auto named = [&](int kind) { return f.colField == kind || f.rowField == kind; };
    if (!f.byField && named(1))
        return QStringLiteral("فيلد نمايش رشته انتخاب نشده است ولي در قالب فرم انتخاب شده ");
    if (!f.byBase && named(2))
        return QStringLiteral("فيلد نمايش پايه انتخاب نشده است ولي در قالب فرم انتخاب شده");
    if (!f.byCourse && named(3))
        return QStringLiteral("فيلد نمايش درس انتخاب نشده است ولي در قالب فرم انتخاب شده");
    // One used axis is enough. This test comes before the equality test, or a layout of 0 and 0
    // would be refused as a repeated field.
    if (f.colField <= 0 && f.rowField <= 0)
        return QStringLiteral("حد اقل يک فيلد در قالب براي سطر و ستون اتخاب کنيد");
    if (f.colField == f.rowField)
        return QStringLiteral("يک فيلد نمي تواند هم در ستون هم در سطر قالب فرمي ظاهر شود");
    return std::nullopt;
}

// Rule use 2 is the one restricted here; other ids accept any column. Case of the name is ignored.
std::optional<QString> checkRuleUse(int ruleUseId, const QString& columnName)
{
    const QString c = columnName.toLower();
    if (ruleUseId == 2 && c != QLatin1String("class_count") && c != QLatin1String("sumclass_count"))
        return QStringLiteral("براي استفاده در قانون تعداد کلاس فيلد انتخابي بايد فقط يکي از "
                              "فيلدهاي class_count ,sumclass_count باشد");
    return std::nullopt;
}

int copyOrgForm(db::Connection& a, int formId)
{
    db::Tx tx(a);
    const int id = int(db::GetNextSeqId(
        a, QStringLiteral("ORGFORMS"), QStringLiteral("b_org_detail_forms"), QStringLiteral("id")));
    const QString columns = QStringLiteral(
        "conditiona_title, condition_sql, condition_text, field_id, base_id, course_id, group_id, "
        "code, rowfield, colfield, showinform, field_condition, field_condition_title, "
        "course_condition, course_condition_title, base_condition, base_condition_title, "
        "state_id, region_id, lastuser, lastchangedate, group_condition, group_condition_title, "
        "description");
    // The %1 marker stands twice, and arg fills both, so the target and source column lists cannot
    // drift apart.
    a.exec(QStringLiteral("INSERT INTO b_org_detail_forms (id, name, %1) SELECT ?, CAST(? AS "
                          "VARCHAR(20)) || name, %1 "
                          "FROM b_org_detail_forms WHERE id = ?")
               .arg(columns),
           {id, QStringLiteral("(کپي )"), formId});
    const QVariant first = a.scalar(
        QStringLiteral(
            "SELECT MIN(id) FROM b_org_detail_form_fields WHERE b_org_detail_forms_id = ?"),
        {formId});
    // A form without fields has no smallest id to shift from, so the field copy and the counter
    // update are skipped.
    if (!first.isNull()) {
        const qint64 top = a.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM "
                                                   "b_org_detail_form_fields WHERE id < 10000000"))
                               .toLongLong();
        // One offset moves all field ids and keeps their gaps. With a highest id of 500 and a
        // first id of 120, top is 501 and the offset 382, so 120 becomes 502 and 125 becomes 507.
        const qint64 offset = top - first.toLongLong() + 1;
        a.exec(QStringLiteral(
                   "INSERT INTO b_org_detail_form_fields (id, seq, b_org_detail_forms_id, "
                   "field_name, groupname, checksum, checksum_message, checksum_sql, rule_use_id, "
                   "state_id, region_id, lastuser, lastchangedate, alter_caption) SELECT id + ?, "
                   "seq, ?, field_name, groupname, checksum, checksum_message, checksum_sql, "
                   "rule_use_id, state_id, region_id, lastuser, lastchangedate, alter_caption "
                   "FROM b_org_detail_form_fields WHERE b_org_detail_forms_id = ?"),
               {offset, id, formId});
        // Read after the insert, so the copied fields count too.
        const qint64 next =
            a.scalar(QStringLiteral("SELECT MAX(id) + 1 FROM b_org_detail_form_fields "
                                    "WHERE id < 10000000"))
                .toLongLong();
        // The field ids were computed here and not drawn from the sequence, so its counter has to
        // be moved past them.
        a.exec(QStringLiteral("UPDATE al_seqs SET nextval = ? WHERE seqname = 'ORGDETAILFIELD'"),
               {next});
    }
    // The copy is linked to statistics 1 and 6 whatever the source form had;
    // OrgRegister::unitForms finds forms through these links.
    for (int period : {1, 6})
        a.exec(QStringLiteral("INSERT INTO b_org_detail_form_statistics (form_id, statistic_id) "
                              "VALUES (?, ?)"),
               {id, period});
    tx.commit();
    return id;
}

} // namespace orgs
