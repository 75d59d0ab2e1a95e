/*
 * Turns stored letter headers into LetterSheet values: the plain text of a printed letter, with no
 * layout or drawing. loadLetterSheets reads the headers and their rows in two queries, groups the
 * rows by header id and hands each header record to buildLetterSheet. That step picks the title,
 * the order of the header fields and the order and padding of the rows by SheetKind. The order of
 * the fields in the result matters, because the painter places them by position. sheetDrawnText
 * stands apart from this path: it is applied to a text at the moment it is drawn, so the sheet's
 * values stay free of direction marks.
 */
#include "letters/letter_sheet.h"

#include "db/connection.h"
#include "db/values.h"
#include "platform/jalali.h"
#include "platform/trim.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace letters
{

// Ends in a space so that a year name can be appended directly; the confirmed letter trims the
// result for the case where the year is empty.
QString sheetYearTitle()
{
    return QStringLiteral("برگ ابلاغ کارکنان سال تحصيلي ");
}

// Wraps each run of hyphen-joined numbers in a left-to-right isolate (U+2066 before, U+2069
// after). The marks take no width but are part of the string, so the result is for drawing and not
// for comparing or storing.
QString sheetDrawnText(const QString& text)
{
    // At least one hyphen between digits is needed: "1405-1406" and "12-3-4" match, while "1405"
    // or "12-" alone does not.
    static const QRegularExpression joined(QStringLiteral("\\d+(?:-\\d+)+"));
    QString out = text;
    // From the end, so that earlier matches keep their places.
    QList<QRegularExpressionMatch> found;
    for (auto it = joined.globalMatch(text); it.hasNext();)
        found.prepend(it.next());
    // The matches run from last to first here, so the positions captured in the untouched text
    // still fit `out`.
    for (const QRegularExpressionMatch& m : found) {
        // The end mark goes in before the start mark; the other way round, the first insertion
        // would push the end one place to the right.
        out.insert(m.capturedEnd(), QChar(0x2069));
        out.insert(m.capturedStart(), QChar(0x2066));
    }
    return out;
}

QString sheetPlainTitle()
{
    return QStringLiteral("ابلاغ پرسنلي");
}

QString draftVersionText()
{
    return QStringLiteral("پيش نويس");
}

QString nextYearVersionText()
{
    return QStringLiteral(" ساماندهي سال تحصيلي جديد");
}

namespace
{

// A null or invalid value prints as nothing rather than as 0.
QString numberText(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        // A whole number held as a double loses its decimals: 12.0 prints as "12", while 7.5 falls
        // through to the variant's own text.
        if (d == qint64(d)) return QString::number(qint64(d));
    }
    return v.toString();
}

// An invalid date, which is how a missing one arrives, gives an empty text; a valid one is
// converted to the Jalali calendar.
QString dateText(const QDate& d)
{
    return d.isValid() ? DateTimeToJalali(d) : QString();
}

// The trim removes the space left over when one of the two parts is empty.
QString joined(const QString& a, const QString& b)
{
    return trimText(a + QLatin1Char(' ') + b);
}

} // namespace

// Works on its own copy of the list, so the caller's rows keep their order. The id is the last key
// in both orders, which makes the printed order independent of how the database returned the rows.
QList<SheetRow> orderSheetRows(SheetKind kind, QList<SheetRow> rows)
{
    if (kind == SheetKind::LetterForm) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SheetRow& x, const SheetRow& y) { return x.id < y.id; });
        return rows;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SheetRow& x, const SheetRow& y) {
        // Rows with a start come before rows without one. Starts of 1 May, none and 1 September
        // therefore come out as September, May, none. Two rows without a start count as equal here
        // and in the next test, and so fall to the id.
        if (x.start.isValid() != y.start.isValid()) return x.start.isValid();
        if (x.start != y.start) return x.start > y.start;
        return x.id < y.id;
    });
    return rows;
}

// Converts the rows to text and then pads. `minimum` is a lower limit and never cuts: with 5,
// three rows gain two blank lines and seven rows stay seven.
QList<SheetLine> padSheetLines(const QList<SheetRow>& rows, int minimum)
{
    QList<SheetLine> lines;
    // The values are given in the order SheetLine declares its members, ending with `blank`; a
    // member added or moved there has to be followed here.
    for (const SheetRow& r : rows)
        lines << SheetLine{numberText(r.orgId),
                           r.orgName,
                           numberText(r.postId),
                           r.postName,
                           numberText(r.fieldId),
                           r.fieldName,
                           numberText(r.hours),
                           r.typeName,
                           dateText(r.start),
                           dateText(r.end),
                           false};
    // Returns before the padding, so a letter without rows shows just the table header and no
    // empty grid.
    if (rows.isEmpty()) return lines;
    while (lines.size() < minimum) {
        SheetLine blank;
        blank.blank = true;
        lines << blank;
    }
    return lines;
}

// Does no database work: everything it prints comes from the record and the rows, so a sheet can
// be built from hand-made values as well.
LetterSheet buildLetterSheet(SheetKind kind, const SheetRecord& r, const QList<SheetRow>& rows,
                             int minimumLines)
{
    LetterSheet s;
    s.headerId = r.headerId;
    const QString year = trimText(r.yearName);
    // Without a year name the letter form falls back to the plain title, whereas the confirmed
    // letter keeps the year caption without its year.
    switch (kind) {
    case SheetKind::LetterForm:
        s.title = year.isEmpty() ? sheetPlainTitle() : sheetYearTitle() + year;
        break;
    case SheetKind::ConfirmedLetter:
        s.title = trimText(sheetYearTitle() + year);
        break;
    case SheetKind::NextYearLetter:
        s.title = sheetPlainTitle();
        break;
    }
    // Drawn in this order, one below the other, under the title.
    s.reference = {{QStringLiteral("شماره نامه"), r.letterNo},
                   {QStringLiteral("تاريخ نامه"), dateText(r.letterDate)}};

    // These fields are shared by the three kinds; the switch further down decides just their order
    // and, for the confirmed letter, the extra hours field.
    const SheetField code{QStringLiteral("شماره پرسنلي"), numberText(r.personnelId)};
    const SheetField name{QStringLiteral("نام و نام خانوادگي"), joined(r.firstName, r.lastName)};
    const SheetField father{QStringLiteral("نام پدر"), r.fatherName};
    const SheetField national{QStringLiteral("شماره هويت ملي"), r.nationalId};
    // The confirmed letter prints the degree together with its field of study, the other kinds the
    // degree alone.
    const SheetField degree{QStringLiteral("مدرک تحصيلي"), kind == SheetKind::ConfirmedLetter
                                                               ? joined(r.degree, r.degreeField)
                                                               : r.degree};
    const SheetField region{QStringLiteral("نام منطقه"), r.regionName};
    const SheetField file{QStringLiteral("شماره پرونده"), r.fileNo};
    const SheetField yearField{QStringLiteral("سال تحصيلي"), r.yearName};
    const QList<SheetField> main = {
        {QStringLiteral("واحد سازماني اصلي"), r.mainOrg},
        {QStringLiteral("رشته تدريس اصلي"), r.mainField},
        {QStringLiteral("گروه اصلي"), r.mainGroup},
        {QStringLiteral("پست ابلاغ"), r.post},
        {QStringLiteral("تاريخ پست"), dateText(r.postDate)},
    };
    // The painter fills the header block three fields to a line, starting at the right, so the
    // order here decides which fields sit side by side. The confirmed letter has 14 fields and the
    // others 13, which makes five lines either way.
    switch (kind) {
    case SheetKind::LetterForm:
        s.header =
            QList<SheetField>{name, father, code, national, degree, file, yearField, region} + main;
        break;
    case SheetKind::ConfirmedLetter:
        s.header =
            QList<SheetField>{code,     name,      father,
                              national, degree,    region,
                              file,     yearField, {QStringLiteral("ساعات"), numberText(r.hours)}} +
            main;
        break;
    case SheetKind::NextYearLetter:
        s.header =
            QList<SheetField>{code, name, father, national, degree, region, file, yearField} + main;
        break;
    }

    // The letter form passes 0 and so gets no blank lines, whatever `minimumLines` says. The rows
    // are ordered before padding, which keeps the blank lines at the end.
    s.lines =
        padSheetLines(orderSheetRows(kind, rows), kind == SheetKind::LetterForm ? 0 : minimumLines);
    // The painter reads these by index: the official first, the post second, the copy third.
    // Changing the order would put the texts in the wrong places on the page.
    s.closing = {{QStringLiteral("مقام مسوول"), r.official},
                 {QStringLiteral("پست مقام مسوول"), r.officialPost},
                 {QStringLiteral("نسخه"), r.version}};
    // Draft is recognised by an exact match with draftVersionText(), so a caller that wants a
    // draft has to pass that very text as the version.
    s.draft = kind == SheetKind::LetterForm && r.version == draftVersionText();
    return s;
}

// The result is pasted into the SQL text, where a placeholder cannot stand for a column. The
// caller's name is therefore used only after it has matched one of the fixed names below, ignoring
// case. For example, "Hours" with `descending` gives "v.hours DESC, v.id".
QString sheetOrderBy(const QString& sortField, bool descending)
{
    const QString f = sortField.toLower();
    QString column;
    // With no sort field `descending` has no effect: the list runs by family name, first name and
    // id, ascending.
    if (f.isEmpty()) return QStringLiteral("p.f_fam, p.f_nam, v.id");
    if (f == QLatin1String("personnel_id"))
        column = QStringLiteral("p.f_cod");
    else if (f == QLatin1String("personnel_name"))
        column = QStringLiteral("p.f_fam");
    else if (f == QLatin1String("f_nam") || f == QLatin1String("f_fam"))
        column = QStringLiteral("p.") + f;
    else {
        // Columns of the header view, compared in lower case. A name missing from this list is not
        // an error but falls back to the default order, so a new sortable column has to be added
        // here to take effect.
        static const QStringList listed = {QStringLiteral("id"),
                                           QStringLiteral("letterno"),
                                           QStringLiteral("letterdate"),
                                           QStringLiteral("year_id"),
                                           QStringLiteral("region_id"),
                                           QStringLiteral("state_id"),
                                           QStringLiteral("status_id"),
                                           QStringLiteral("hours"),
                                           QStringLiteral("mainorg_id"),
                                           QStringLiteral("maintrain_field_id"),
                                           QStringLiteral("maintrain_type_id"),
                                           QStringLiteral("maintrain_group_id"),
                                           QStringLiteral("post_id"),
                                           QStringLiteral("post_date"),
                                           QStringLiteral("lastchangedate"),
                                           QStringLiteral("lastuser"),
                                           QStringLiteral("isconfirmed"),
                                           QStringLiteral("mainorg_name"),
                                           QStringLiteral("maintrain_field_name"),
                                           QStringLiteral("maintrain_group_name"),
                                           QStringLiteral("post_name")};
        // an unknown column sorts by name, as an unsorted list does
        if (!listed.contains(f)) return sheetOrderBy(QString(), false);
        column = QStringLiteral("v.") + f;
    }
    // DESC belongs to the chosen column alone; headers that tie on it still follow each other by
    // ascending id.
    return column + (descending ? QStringLiteral(" DESC") : QString()) + QStringLiteral(", v.id");
}

namespace
{

// Builds the placeholders for an IN list: 3 gives "?,?,?". A count of 0 gives an empty text, which
// loadLetterSheets avoids by returning early when there are no ids.
QString marks(int count)
{
    QStringList m;
    for (int i = 0; i < count; ++i)
        m << QStringLiteral("?");
    return m.join(QLatin1Char(','));
}

// The name in the request wins; the table is asked only when that name is empty.
QString regionName(db::Connection& a, const SheetRequest& request)
{
    if (!request.regionName.isEmpty()) return request.regionName;
    return a.scalar(QStringLiteral("SELECT name FROM b_regions WHERE code = ?"), {request.regionId})
        .toString();
}

} // namespace

// The number of sheets can differ from the number of ids. A header whose person is not in
// p_master_1 drops out through the inner join, and with a signer a header appears once for each
// version row joined to it. The sheets follow the ORDER BY and not the order of the ids in the
// request.
QList<LetterSheet> loadLetterSheets(db::Connection& a, const SheetRequest& request)
{
    // Besides saving two queries, this keeps an empty "IN ()" out of the SQL.
    if (request.headerIds.isEmpty()) return {};
    QVariantList ids;
    for (qint64 id : request.headerIds)
        ids << id;

    QString signer;
    QVariantList params;
    // Both branches must deliver the columns version_name, official and official_post, since the
    // reading code below asks for them by name either way.
    if (request.withSigner) {
        // The conditions on event and region sit in the ON clauses of left joins and not in WHERE,
        // so a header without a matching version or signer stays in the result with empty names. A
        // version row with an empty region is treated as region 1000. The subquery reduces the
        // signers to one per event, which keeps them from multiplying the sheets.
        signer = QStringLiteral(
            ", rv.name AS version_name, r.responsible_name AS official, "
            "r.post_name AS official_post FROM b_significations_head_v v "
            "INNER JOIN p_master_1 p ON p.f_cod = v.personnel_id "
            "LEFT JOIN v_p_mad_field mf ON mf.f_p_master_1_code = p.f_cod "
            "LEFT JOIN al_education_years y ON y.id = v.year_id "
            "LEFT JOIN p_versionevents e ON e.eventcode = 211 AND e.estekhdamtype = p.f_emt "
            "LEFT JOIN p_versionevents_version ev ON ev.master_id = e.id "
            "AND COALESCE(ev.region_id, 1000) IN (?, 1000) "
            "LEFT JOIN p_rule_versions rv ON rv.id = ev.version_id "
            "LEFT JOIN (SELECT master_id, MIN(id) AS id FROM p_versionevents_signer "
            "WHERE region_id = ? GROUP BY master_id) d ON d.master_id = e.id "
            "LEFT JOIN p_versionevents_signer s ON s.id = d.id "
            "LEFT JOIN p_rule_version_responsibles r ON r.id = s.responsible_id ");
        // The region is bound twice, for the two placeholders in the joins above: first the
        // version's region, then the signer's.
        params << request.regionId << request.regionId;
    } else {
        signer = QStringLiteral(", NULL AS version_name, NULL AS official, NULL AS official_post "
                                "FROM b_significations_head_v v "
                                "INNER JOIN p_master_1 p ON p.f_cod = v.personnel_id "
                                "LEFT JOIN v_p_mad_field mf ON mf.f_p_master_1_code = p.f_cod "
                                "LEFT JOIN al_education_years y ON y.id = v.year_id ");
    }
    // The letter form ignores the requested sort and runs by header id.
    QString order = request.kind == SheetKind::LetterForm
                        ? QStringLiteral("v.id")
                        : sheetOrderBy(request.sortField, request.descending);
    // Gives the copies of one letter a fixed order among themselves. The alias `ev` exists only in
    // the branch with the signer, hence the condition.
    if (request.withSigner) order += QStringLiteral(", ev.id");
    const QString sql =
        QStringLiteral("SELECT v.id, v.personnel_id, v.letterno, v.letterdate, v.hours, "
                       "v.mainorg_name, v.maintrain_field_name, v.maintrain_group_name, "
                       "v.post_name, v.post_date, p.f_nam, p.f_fam, p.f_fat, p.f_shm, p.f_par, "
                       "mf.madrak, mf.field_name, y.name AS yeardscp") +
        signer + QStringLiteral("WHERE v.id IN (") + marks(int(ids.size())) +
        QStringLiteral(") ORDER BY ") + order;
    // The placeholders are positional: those of the joins come before those of the IN list, so
    // `params` has to stand in front of `ids`.
    const db::Rows heads = a.query(sql, params + ids);

    // One query fetches the rows of all the requested headers, and they are sorted into lists by
    // header id here. It has no ORDER BY, because buildLetterSheet orders the rows itself.
    QHash<qint64, QList<SheetRow>> rowsOf;
    const db::Rows rows = a.query(
        QStringLiteral("SELECT id, hid, org_id, org_name, post_id, post_name, train_field_id, "
                       "train_field_name, hours, train_type_name, start_date, end_date "
                       "FROM b_sign_detail_repv WHERE hid IN (") +
            marks(int(ids.size())) + QStringLiteral(")"),
        ids);
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        SheetRow row;
        row.id = r.integer(QStringLiteral("id"));
        row.orgId = r[QStringLiteral("org_id")];
        row.orgName = r.text(QStringLiteral("org_name"));
        row.postId = r[QStringLiteral("post_id")];
        row.postName = r.text(QStringLiteral("post_name"));
        row.fieldId = r[QStringLiteral("train_field_id")];
        row.fieldName = r.text(QStringLiteral("train_field_name"));
        row.hours = r[QStringLiteral("hours")];
        row.typeName = r.text(QStringLiteral("train_type_name"));
        row.start = db::toDate(r[QStringLiteral("start_date")]);
        row.end = db::toDate(r[QStringLiteral("end_date")]);
        rowsOf[r.integer(QStringLiteral("hid"))] << row;
    }

    // Looked up once before the loop, as the sheets of one request share their region.
    const QString region = regionName(a, request);
    QList<LetterSheet> sheets;
    for (int i = 0; i < heads.size(); ++i) {
        const db::Row h = heads[i];
        SheetRecord rec;
        rec.headerId = h.integer(QStringLiteral("id"));
        rec.personnelId = h[QStringLiteral("personnel_id")];
        rec.firstName = h.text(QStringLiteral("f_nam"));
        rec.lastName = h.text(QStringLiteral("f_fam"));
        rec.fatherName = h.text(QStringLiteral("f_fat"));
        rec.nationalId = h.text(QStringLiteral("f_shm"));
        rec.degree = h.text(QStringLiteral("madrak"));
        rec.degreeField = h.text(QStringLiteral("field_name"));
        rec.fileNo = h.text(QStringLiteral("f_par"));
        rec.yearName = h.text(QStringLiteral("yeardscp"));
        rec.regionName = region;
        rec.hours = h[QStringLiteral("hours")];
        rec.mainOrg = h.text(QStringLiteral("mainorg_name"));
        rec.mainField = h.text(QStringLiteral("maintrain_field_name"));
        rec.mainGroup = h.text(QStringLiteral("maintrain_group_name"));
        rec.post = h.text(QStringLiteral("post_name"));
        rec.postDate = db::toDate(h[QStringLiteral("post_date")]);
        rec.letterDate = db::toDate(h[QStringLiteral("letterdate")]);
        rec.letterNo = h.text(QStringLiteral("letterno"));
        rec.official = h.text(QStringLiteral("official"));
        rec.officialPost = h.text(QStringLiteral("official_post"));
        // Without a signer the query's version column is NULL, and the copy text comes from the
        // request.
        rec.version = request.withSigner ? h.text(QStringLiteral("version_name")) : request.version;
        // value() gives an empty list for a header without rows. When a header appears several
        // times, once per copy, each of its sheets receives the same rows.
        sheets << buildLetterSheet(request.kind, rec, rowsOf.value(rec.headerId),
                                   request.minimumLines);
    }
    return sheets;
}

} // namespace letters
