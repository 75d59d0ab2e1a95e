/*
 * Checks the entries of a letter filter and turns them into one SQL condition with its bound
 * values. validateSignFilter() is meant to run first, because buildSignFilter() reports nothing:
 * it leaves out a birth date it cannot read and turns an unreadable number into 0. Person tests
 * are collected apart and wrapped in one subquery, so they all apply to the same person record,
 * while header tests are added directly. Text and values are appended together throughout, since
 * values match the `?` marks by position.
 */
#include "letters/sign_filter.h"

#include "platform/jalali.h"

#include <QDate>

namespace letters
{

namespace
{

// A LIKE pattern that finds the typed text anywhere, its own % and _ taken as they are.
QString containsPattern(const QString& typed)
{
    QString t = typed.trimmed();
    // The escape sign is doubled first; done last, it would also double the signs put before % and
    // _, turning "50%" into "50!!%", a literal ! and then a wildcard. In this order "50%!" becomes
    // "50%!!", then "50!%!!", and is returned as "%50!%!!%".
    t.replace(QLatin1Char('!'), QStringLiteral("!!"));
    t.replace(QLatin1Char('%'), QStringLiteral("!%"));
    t.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QDate jalaliDay(const QString& text)
{
    const auto j = splitDateText(text.trimmed());
    return j ? jalaliToDate(*j) : QDate();
}

bool plausibleDate(const QString& text)
{
    return IsDateTextPlausible(text.trimmed()) && jalaliDay(text).isValid();
}

} // namespace

bool isWholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    // A lone 0 must pass here because a zero result is refused below: "00" fails, while "007"
    // passes as 7 and "-5" as -5. A number beyond 32 bits, such as 3000000000, clears ok and
    // fails.
    if (t.isEmpty() || t == QLatin1String("0")) return true;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok && v != 0;
}

bool isNationalNumber(const QString& text)
{
    const QString t = text.trimmed();
    // The text is tested without converting it, since a number would lose leading zeros. Empty
    // text passes, and Persian digits are refused because they lie outside 0 to 9.
    if (t.size() > 10) return false;
    for (QChar ch : t)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

QStringList validateSignFilter(const SignFilterCriteria& c)
{
    QStringList out;
    if (!c.birthFrom.trimmed().isEmpty() && !plausibleDate(c.birthFrom))
        out << QStringLiteral(" تاريخ تولد از ، درست وارد نشده مثال 1357/11/20");
    if (!c.birthTo.trimmed().isEmpty() && !plausibleDate(c.birthTo))
        out << QStringLiteral(" تاريخ تولد تا، درست وارد نشده مثال 1357/11/20");
    if (!isNationalNumber(c.nationalNo)) out << QStringLiteral("شماره ملي درست وارد نشده است");
    if (!isWholeNumber(c.birthCertNo)) out << QStringLiteral("شماره شناسنامه درست وارد نشده است");
    if (!isWholeNumber(c.codeFrom)) out << QStringLiteral("شماره پرسنلي از ، درست وارد نشده است");
    if (!isWholeNumber(c.codeTo)) out << QStringLiteral("شماره پرسنلي تا ، درست وارد نشده است");
    if (!isWholeNumber(c.yearsFrom)) out << QStringLiteral("سنوات از ، درست وارد نشده است");
    if (!isWholeNumber(c.yearsTo)) out << QStringLiteral("سنوات تا ، درست وارد نشده است");
    return out;
}

SqlCondition buildSignFilter(const SignFilterCriteria& c)
{
    SqlCondition person;
    // Each fragment starts with " and ", so it relies on text already standing before it: the 1=1
    // of the outer condition or of the person subquery.
    auto add = [](SqlCondition& s, const QString& sql, const QVariantList& params = {}) {
        s.sql += sql;
        s.params += params;
    };
    auto filled = [](const QString& t) { return !t.trimmed().isEmpty(); };
    auto num = [](const QString& t) { return t.trimmed().toLongLong(); };

    if (filled(c.nationalNo))
        add(person, QStringLiteral(" and (prsprs.f_shm = ?)"), {c.nationalNo.trimmed()});
    if (filled(c.firstName))
        add(person, QStringLiteral(" and (prsprs.f_nam like ? escape '!')"),
            {containsPattern(c.firstName)});
    if (filled(c.lastName))
        add(person, QStringLiteral(" and (prsprs.f_fam like ? escape '!')"),
            {containsPattern(c.lastName)});
    if (filled(c.birthCertNo))
        add(person, QStringLiteral(" and (prsprs.f_shn = ?)"), {c.birthCertNo.trimmed()});
    if (c.employed) add(person, QStringLiteral(" and (prsprs.f_hes = 1)"));
    // The upper date counts only together with a lower one, and runs to 23:59:59 so that a time
    // during that last day still falls inside the range.
    if (filled(c.birthFrom) && plausibleDate(c.birthFrom)) {
        const QDate from = jalaliDay(c.birthFrom);
        if (filled(c.birthTo) && plausibleDate(c.birthTo))
            add(person, QStringLiteral(" and (prsprs.f_bdt between ? and ?)"),
                {QDateTime(from, QTime(0, 0)), QDateTime(jalaliDay(c.birthTo), QTime(23, 59, 59))});
        else
            add(person, QStringLiteral(" and (prsprs.f_bdt >= ?)"), {QDateTime(from, QTime(0, 0))});
    }
    // Unlike the birth date, a lower value alone asks for equality: 5 without an upper value finds
    // exactly 5, and 5 to 10 includes both ends. The f_cod test below follows the same rule.
    if (filled(c.yearsFrom)) {
        if (filled(c.yearsTo))
            add(person, QStringLiteral(" and (prsprs.f_sdc between ? and ?)"),
                {num(c.yearsFrom), num(c.yearsTo)});
        else
            add(person, QStringLiteral(" and (prsprs.f_sdc = ?)"), {num(c.yearsFrom)});
    }
    if (filled(c.codeFrom)) {
        if (filled(c.codeTo))
            add(person, QStringLiteral(" and (prsprs.f_cod between ? and ?)"),
                {num(c.codeFrom), num(c.codeTo)});
        else
            add(person, QStringLiteral(" and (prsprs.f_cod = ?)"), {num(c.codeFrom)});
    }
    static const char* const kRanks[] = {" and (prsprs.f_ctb is null or prsprs.f_ctb = 19)",
                                         " and (prsprs.f_ctb in (9))",
                                         " and (prsprs.f_ctb in (10))",
                                         " and (prsprs.f_ctb in (11, 14))",
                                         " and (prsprs.f_ctb in (17, 12, 15))",
                                         " and (prsprs.f_ctb in (13, 16))"};
    // The list position is the index into kRanks, so reordering either changes the meaning;
    // position 3 selects 11 and 14. The range test keeps -1 from indexing the array.
    if (c.expertRank >= 0 && c.expertRank < 6) add(person, QLatin1String(kRanks[c.expertRank]));
    if (c.marital >= 0) add(person, QStringLiteral(" and (prsprs.f_tah = ?)"), {c.marital + 1});
    if (c.sex >= 0) add(person, QStringLiteral(" and (prsprs.f_jnc = ?)"), {c.sex + 1});
    if (c.employeeType > 0)
        add(person, QStringLiteral(" and (prsprs.f_emt = ?)"), {c.employeeType});
    if (c.empStatus > 0) add(person, QStringLiteral(" and (prsprs.f_vsh = ?)"), {c.empStatus});

    // Two brackets open here and one closes; the other closes at the very end. With only orgId 5
    // the result is "((1=1) and (h.mainorg_id = ?))" and the value 5.
    SqlCondition out{QStringLiteral("((1=1)"), {}};
    if (!person.sql.isEmpty())
        add(out,
            QStringLiteral(
                " and h.personnel_id in (select f_cod from p_master_1 prsprs where 1=1") +
                person.sql + QLatin1Char(')'),
            person.params);

    // header
    if (c.orgId > 0) add(out, QStringLiteral(" and (h.mainorg_id = ?)"), {c.orgId});
    if (c.orgSex >= 0)
        add(out, QStringLiteral(" and (h.mainorg_id in (select id from b_orgs where sex_id = ?))"),
            {c.orgSex + 1});
    if (c.postId > 0) add(out, QStringLiteral(" and (h.post_id = ?)"), {c.postId});
    if (c.trainGroupId > 0)
        add(out, QStringLiteral(" and (h.maintrain_group_id = ?)"), {c.trainGroupId});
    if (c.sectionId > 0)
        add(out,
            QStringLiteral(" and (h.mainorg_id in (select id from b_orgs where section_id = ?))"),
            {c.sectionId});
    if (c.trainFieldId > 0)
        add(out, QStringLiteral(" and (h.maintrain_field_id = ?)"), {c.trainFieldId});

    // rows: at least one row of the letter
    const QString anyRow = QStringLiteral(
        " and (h.id in (select d.hid from b_significations_detail d where d.hid = h.id and %1))");
    // Each row criterion builds a separate subquery, so a unit and a post chosen together may be
    // met by two different rows of the same letter.
    if (c.orgId2 > 0) add(out, anyRow.arg(QStringLiteral("d.org_id = ?")), {c.orgId2});
    if (c.orgSex2 >= 0)
        add(out, anyRow.arg(QStringLiteral("d.org_id in (select id from b_orgs where sex_id = ?)")),
            {c.orgSex2 + 1});
    if (c.postId2 > 0) add(out, anyRow.arg(QStringLiteral("d.post_id = ?")), {c.postId2});
    if (c.trainGroupId2 > 0)
        add(out, anyRow.arg(QStringLiteral("d.train_group_id = ?")), {c.trainGroupId2});
    if (c.sectionId2 > 0)
        add(out,
            anyRow.arg(QStringLiteral("d.org_id in (select id from b_orgs where section_id = ?)")),
            {c.sectionId2});
    if (c.trainFieldId2 > 0)
        add(out, anyRow.arg(QStringLiteral("d.train_field_id = ?")), {c.trainFieldId2});
    out.sql += QLatin1Char(')');
    return out;
}

} // namespace letters
