/*
 * Checks how personnel letters become printable sheets, first on in-memory data and then against a
 * database. The in-memory tests hand row() and record() values straight to the padding, ordering
 * and building functions, so no query is involved. The database tests share a fixture that adds
 * two letters and the signer rows, then load sheets through a request whose settings they vary.
 * Fields are looked up by their Persian caption, so changing a caption breaks value checks as well
 * as caption lists. Input dates are Gregorian, expected dates are Solar Hijri text.
 */
#include "letters/letter_print.h"
#include "letters/letter_sheet.h"
#include "letters/signer_rows.h"
#include "server/letters_fixture.h"

#include <gtest/gtest.h>

using letters::LetterSheet;
using letters::SheetKind;
using letters::SheetRow;

namespace
{

// The end is six months after the start. addMonths() on a null QDate gives a null QDate again, so
// row(2, QDate()) has neither date.
SheetRow row(qint64 id, const QDate& start, int hours = 10)
{
    SheetRow r;
    r.id = id;
    r.orgId = 501;
    r.orgName = QStringLiteral("دبيرستان فردوسي");
    r.postId = 1;
    r.postName = QStringLiteral("دبير");
    r.fieldId = 201;
    r.fieldName = QStringLiteral("رياضي");
    r.hours = hours;
    r.typeName = QStringLiteral("موظف");
    r.start = start;
    r.end = start.addMonths(6);
    return r;
}

// Ids run from 1 and the starts move on by a day: rows(2) gives id 1 on 2026-09-23 and id 2 on
// 2026-09-24.
QList<SheetRow> rows(int count)
{
    QList<SheetRow> out;
    for (int i = 0; i < count; ++i)
        out << row(i + 1, QDate(2026, 9, 23).addDays(i));
    return out;
}

// Keeps the order of the fields, so comparing the result with a list checks the layout and not
// just which captions exist.
QStringList captions(const QList<letters::SheetField>& fields)
{
    QStringList out;
    for (const auto& f : fields)
        out << f.caption;
    return out;
}

// The fallback text differs from an empty value, so a field that was dropped fails a comparison
// with QString() instead of passing as a blank one.
QString sheetValue(const QList<letters::SheetField>& fields, const QString& caption)
{
    for (const auto& f : fields)
        if (f.caption == caption) return f.value;
    return QStringLiteral("<none>");
}

// Sets no region name and no national number. The caption lists still expect both, because a
// header field stays in place with nothing to show.
letters::SheetRecord record()
{
    letters::SheetRecord r;
    r.headerId = 7;
    r.personnelId = qint64(9001);
    r.firstName = QStringLiteral("علي");
    r.lastName = QStringLiteral("احمدي");
    r.fatherName = QStringLiteral("حسن");
    r.degree = QStringLiteral("ليسانس");
    r.degreeField = QStringLiteral("رياضي");
    r.yearName = QStringLiteral("1405-1406");
    r.hours = 24;
    r.letterNo = QStringLiteral("1301/ب 15");
    r.letterDate = QDate(2026, 10, 3);
    r.postDate = QDate(2026, 9, 23);
    r.official = QStringLiteral("محمد رضايي");
    r.version = QStringLiteral("ذينفع");
    return r;
}

TEST(LetterSheetLines, PadsToTheMinimumAndLeavesAnEmptyLetterWithoutLines)
{
    // Blank lines number max(0, minimum - rows), so 5 - 2 = 3 in the first case. The exception is
    // a letter with no rows, which gets no lines however large the minimum is.
    const struct {
        int minimum, rows, real, blank;
    } cases[] = {{5, 2, 2, 3}, {5, 7, 7, 0}, {5, 0, 0, 0}, {4, 1, 1, 3}, {1, 1, 1, 0}};
    for (const auto& c : cases) {
        const QList<letters::SheetLine> lines = letters::padSheetLines(rows(c.rows), c.minimum);
        int real = 0, blank = 0;
        for (const auto& l : lines) {
            if (l.blank) {
                ++blank;
                letters::SheetLine empty;
                empty.blank = true;
                EXPECT_EQ(l, empty) << "blank lines print nothing";
            } else {
                EXPECT_EQ(blank, 0) << "blank lines come after the real rows";
                ++real;
            }
        }
        EXPECT_EQ(real, c.real) << c.minimum << " / " << c.rows;
        EXPECT_EQ(blank, c.blank) << c.minimum << " / " << c.rows;
    }
}

TEST(LetterSheetLines, OrdersRowsByKind)
{
    // The input follows neither the ids nor the dates, so a result that merely kept the given
    // order would fail for each kind.
    QList<SheetRow> in = {row(3, QDate(2026, 9, 23)), row(1, QDate(2027, 1, 1)), row(2, QDate()),
                          row(4, QDate(2026, 12, 1))};
    const auto ids = [](const QList<SheetRow>& rs) {
        QList<qint64> out;
        for (const SheetRow& r : rs)
            out << r.id;
        return out;
    };
    // The letter form goes by id, so id 2 keeps its place although it has no start.
    EXPECT_EQ(ids(letters::orderSheetRows(SheetKind::LetterForm, in)), (QList<qint64>{1, 2, 3, 4}));
    // newest start first, a row without a start last
    EXPECT_EQ(ids(letters::orderSheetRows(SheetKind::ConfirmedLetter, in)),
              (QList<qint64>{1, 4, 3, 2}));
    EXPECT_EQ(ids(letters::orderSheetRows(SheetKind::NextYearLetter, in)),
              (QList<qint64>{1, 4, 3, 2}));

    // buildLetterSheet() both orders and pads: four rows with a minimum of 6 give ids 1, 4, 3, 2
    // and two blanks. Index 0 runs from 2027-01-01 to 2027-07-01, and index 3 is the row without
    // dates.
    const LetterSheet s = letters::buildLetterSheet(SheetKind::ConfirmedLetter, record(), in, 6);
    ASSERT_EQ(s.lines.size(), 6);
    EXPECT_EQ(s.lines[0].start, QStringLiteral("1405/10/11"));
    EXPECT_EQ(s.lines[0].end, QStringLiteral("1406/04/10"));
    EXPECT_EQ(s.lines[3].start, QString());
    EXPECT_TRUE(s.lines[4].blank);
    EXPECT_EQ(s.lines[0].orgId, QStringLiteral("501"));
    EXPECT_EQ(s.lines[0].hours, QStringLiteral("10"));
}

TEST(LetterSheetBuild, TitlesAndHeaderFieldsOfEachKind)
{
    // One record serves the three kinds and is emptied step by step further down, so the checks of
    // full sheets must stay above those changes.
    letters::SheetRecord r = record();
    const LetterSheet form = letters::buildLetterSheet(SheetKind::LetterForm, r, rows(2));
    EXPECT_EQ(form.title, QStringLiteral("برگ ابلاغ کارکنان سال تحصيلي 1405-1406"));
    EXPECT_EQ(
        captions(form.header),
        (QStringList{"نام و نام خانوادگي", "نام پدر", "شماره پرسنلي", "شماره هويت ملي",
                     "مدرک تحصيلي", "شماره پرونده", "سال تحصيلي", "نام منطقه", "واحد سازماني اصلي",
                     "رشته تدريس اصلي", "گروه اصلي", "پست ابلاغ", "تاريخ پست"}));
    EXPECT_EQ(sheetValue(form.header, "نام و نام خانوادگي"), QStringLiteral("علي احمدي"));
    // The letter form prints the degree alone, while the confirmed letter below joins it with the
    // degree field.
    EXPECT_EQ(sheetValue(form.header, "مدرک تحصيلي"), QStringLiteral("ليسانس"));
    EXPECT_EQ(sheetValue(form.header, "تاريخ پست"), QStringLiteral("1405/07/01"));
    EXPECT_EQ(form.reference, (QList<letters::SheetField>{{"شماره نامه", "1301/ب 15"},
                                                          {"تاريخ نامه", "1405/07/11"}}));
    EXPECT_EQ(form.lines.size(), 2) << "the letter form pads nothing";
    EXPECT_EQ(captions(form.closing), (QStringList{"مقام مسوول", "پست مقام مسوول", "نسخه"}));
    EXPECT_FALSE(form.draft);

    const LetterSheet listed = letters::buildLetterSheet(SheetKind::ConfirmedLetter, r, rows(2), 5);
    EXPECT_EQ(listed.title, form.title);
    EXPECT_EQ(captions(listed.header),
              (QStringList{"شماره پرسنلي", "نام و نام خانوادگي", "نام پدر", "شماره هويت ملي",
                           "مدرک تحصيلي", "نام منطقه", "شماره پرونده", "سال تحصيلي", "ساعات",
                           "واحد سازماني اصلي", "رشته تدريس اصلي", "گروه اصلي", "پست ابلاغ",
                           "تاريخ پست"}));
    EXPECT_EQ(sheetValue(listed.header, "مدرک تحصيلي"), QStringLiteral("ليسانس رياضي"));
    EXPECT_EQ(sheetValue(listed.header, "ساعات"), QStringLiteral("24"));
    EXPECT_EQ(sheetValue(listed.closing, "مقام مسوول"), QStringLiteral("محمد رضايي"));
    EXPECT_EQ(sheetValue(listed.closing, "نسخه"), QStringLiteral("ذينفع"));
    EXPECT_EQ(listed.lines.size(), 5);

    // This kind has a title of its own, even though the record still carries a year name.
    const LetterSheet next = letters::buildLetterSheet(SheetKind::NextYearLetter, r, rows(1), 4);
    EXPECT_EQ(next.title, QStringLiteral("ابلاغ پرسنلي"));
    EXPECT_EQ(next.lines.size(), 4);

    // without a year name
    r.yearName.clear();
    r.letterDate = QDate();
    // Without a year the letter form falls back to the short title. The confirmed letter keeps its
    // long title and just ends before the year.
    EXPECT_EQ(letters::buildLetterSheet(SheetKind::LetterForm, r, {}).title,
              QStringLiteral("ابلاغ پرسنلي"));
    const LetterSheet bare = letters::buildLetterSheet(SheetKind::ConfirmedLetter, r, {}, 5);
    EXPECT_EQ(bare.title, QStringLiteral("برگ ابلاغ کارکنان سال تحصيلي"));
    EXPECT_EQ(sheetValue(bare.reference, "تاريخ نامه"), QString()) << "an empty date prints empty";
    EXPECT_TRUE(bare.lines.isEmpty());

    // The same record with a named version and an official gave a sheet that is no draft. With the
    // draft text and no official the flag is set.
    r.version = letters::draftVersionText();
    r.official.clear();
    EXPECT_TRUE(letters::buildLetterSheet(SheetKind::LetterForm, r, {}).draft);
}

TEST(LetterSheetOrder, SortsByListedColumnsOnly)
{
    // The default order is family name, first name, id. A listed field replaces both names, DESC
    // applies to that field alone, and v.id stays last so that equal values keep a fixed order.
    EXPECT_EQ(letters::sheetOrderBy(QString(), false), QStringLiteral("p.f_fam, p.f_nam, v.id"));
    EXPECT_EQ(letters::sheetOrderBy(QStringLiteral("personnel_id"), true),
              QStringLiteral("p.f_cod DESC, v.id"));
    EXPECT_EQ(letters::sheetOrderBy(QStringLiteral("personnel_name"), false),
              QStringLiteral("p.f_fam, v.id"));
    EXPECT_EQ(letters::sheetOrderBy(QStringLiteral("post_name"), false),
              QStringLiteral("v.post_name, v.id"));
    EXPECT_EQ(letters::sheetOrderBy(QStringLiteral("LetterNo"), true),
              QStringLiteral("v.letterno DESC, v.id"));
    // Text that matches no listed field is not copied into the clause; the default order comes
    // back instead.
    EXPECT_EQ(letters::sheetOrderBy(QStringLiteral("id; DROP TABLE b_orgs"), false),
              QStringLiteral("p.f_fam, p.f_nam, v.id"));
}

// The sheets read from the database: signers and copies of the person's employment type.
class LetterSheetDbTest : public rztest::LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // A skip or fatal failure in the base SetUp() returns only from that function. Without
        // this check the inserts would run on a database that is not ready.
        if (IsSkipped() || HasFatalFailure()) return;
        head1 = addHeader(9001);
        head2 = addHeader(9002);
        rztest::addSignerRows(a());
        rztest::numberHeader(a(), head1, QStringLiteral("1301/ب 7"), false);
    }

    letters::SheetRequest request(QList<qint64> ids) const
    {
        letters::SheetRequest r;
        r.kind = SheetKind::ConfirmedLetter;
        r.headerIds = ids;
        r.regionId = 1301;
        r.minimumLines = 5;
        return r;
    }

    // Zero until SetUp() has run, then the ids of the letters of persons 9001 and 9002.
    qint64 head1 = 0, head2 = 0;
};

TEST_P(LetterSheetDbTest, OneSheetPerCopyOfTheRegionWithItsFirstSigner)
{
    // This row starts before the one added next, so it prints second. Two rows with a minimum of 5
    // leave three blank lines.
    addRow(head1, 501, 1, 201, 2, 20, QDate(2026, 9, 23), QDate(2027, 3, 1));
    addRow(head1, 502, 2, 101, 1, 4, QDate(2027, 3, 2), QDate(2027, 9, 22));
    // One id yields one sheet for each matching copy, so the result is longer than the id list and
    // both sheets carry head1.
    const QList<LetterSheet> sheets = letters::loadLetterSheets(a(), request({head1}));
    ASSERT_EQ(sheets.size(), 2) << "the region's copy and the shared one, not 1302's";
    QStringList copies;
    for (const LetterSheet& s : sheets) {
        EXPECT_EQ(s.headerId, head1);
        copies << sheetValue(s.closing, "نسخه");
        EXPECT_EQ(sheetValue(s.closing, "مقام مسوول"), QStringLiteral("محمد رضايي"));
        EXPECT_EQ(sheetValue(s.closing, "پست مقام مسوول"), QStringLiteral("رئيس اداره"));
    }
    EXPECT_EQ(copies, (QStringList{"ذينفع", "پرونده پرسنلي"}));
    const LetterSheet& s = sheets.first();
    EXPECT_EQ(s.title, QStringLiteral("برگ ابلاغ کارکنان سال تحصيلي 1405-1406"));
    EXPECT_EQ(sheetValue(s.header, "مدرک تحصيلي"), QStringLiteral("ليسانس رياضي"))
        << "the highest degree with its field";
    EXPECT_EQ(sheetValue(s.header, "نام و نام خانوادگي"), QStringLiteral("علي احمدي"));
    EXPECT_EQ(sheetValue(s.header, "نام پدر"), QStringLiteral("حسن"));
    EXPECT_EQ(sheetValue(s.header, "شماره هويت ملي"), QStringLiteral("0012345678"));
    EXPECT_EQ(sheetValue(s.header, "شماره پرونده"), QStringLiteral("4411"));
    EXPECT_EQ(sheetValue(s.header, "نام منطقه"), QStringLiteral("ناحيه يك"));
    EXPECT_EQ(sheetValue(s.header, "پست ابلاغ"), QStringLiteral("دبير"));
    EXPECT_EQ(sheetValue(s.reference, "شماره نامه"), QStringLiteral("1301/ب 7"));
    EXPECT_EQ(sheetValue(s.reference, "تاريخ نامه"), QStringLiteral("1405/07/11"));
    ASSERT_EQ(s.lines.size(), 5);
    EXPECT_EQ(s.lines[0].orgName, QStringLiteral("دبستان سعدي")) << "newest start first";
    EXPECT_EQ(s.lines[1].orgName, QStringLiteral("دبيرستان فردوسي"));
    EXPECT_EQ(s.lines[1].fieldName, QStringLiteral("رياضي"));
    EXPECT_EQ(s.lines[1].start, QStringLiteral("1405/07/01"));
    EXPECT_TRUE(s.lines[2].blank && s.lines[3].blank && s.lines[4].blank);
}

TEST_P(LetterSheetDbTest, EmptyOfficialAndCopyWhenTheEmploymentTypeHasNone)
{
    // 9002 is of type 2: no letter event, no degree row
    addRow(head2, 501, 1, 201, 2, 24);
    letters::SheetRequest r = request({head2});
    const QList<LetterSheet> sheets = letters::loadLetterSheets(a(), r);
    ASSERT_EQ(sheets.size(), 1) << "a person without a degree still gets a letter";
    EXPECT_EQ(sheetValue(sheets[0].closing, "مقام مسوول"), QString());
    EXPECT_EQ(sheetValue(sheets[0].closing, "نسخه"), QString());
    EXPECT_EQ(sheetValue(sheets[0].header, "مدرک تحصيلي"), QString());

    // another region sees its own signer and copies only
    r.regionId = 1302;
    // Read for region 1302, the same letter keeps the shared copy but changes the other copy and
    // the signer. It has no rows in this test, so the minimum of 5 adds no blanks.
    r.headerIds = {head1};
    const QList<LetterSheet> other = letters::loadLetterSheets(a(), r);
    ASSERT_EQ(other.size(), 2);
    EXPECT_EQ(sheetValue(other[0].closing, "مقام مسوول"), QStringLiteral("مقام ديگر"));
    EXPECT_EQ(sheetValue(other[0].closing, "نسخه"), QStringLiteral("پرونده پرسنلي"));
    EXPECT_EQ(sheetValue(other[1].closing, "نسخه"), QStringLiteral("امور مالي"));
    EXPECT_EQ(sheetValue(other[0].header, "نام منطقه"), QStringLiteral("ناحيه دو"));
    EXPECT_TRUE(other[0].lines.isEmpty()) << "a letter without rows prints no lines";
}

TEST_P(LetterSheetDbTest, DraftAndOrderOfSeveralLetters)
{
    letters::SheetRequest r = request({head1, head2});
    r.kind = SheetKind::LetterForm;
    // With the signer switched off the letters are not multiplied by copies: two ids give two
    // sheets, and the version text comes from the request.
    r.withSigner = false;
    r.version = letters::draftVersionText();
    r.regionName = QStringLiteral("منطقه نمونه");
    const QList<LetterSheet> drafts = letters::loadLetterSheets(a(), r);
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_TRUE(drafts[0].draft);
    EXPECT_EQ(sheetValue(drafts[0].closing, "نسخه"), QStringLiteral("پيش نويس"));
    EXPECT_EQ(sheetValue(drafts[0].closing, "مقام مسوول"), QString());
    EXPECT_EQ(sheetValue(drafts[0].header, "نام منطقه"), QStringLiteral("منطقه نمونه"));
    EXPECT_EQ(sheetValue(drafts[0].header, "مدرک تحصيلي"), QStringLiteral("ليسانس"));

    // family names: احمدي (9001) before كريمي (9002); by code descending the other way round
    r.kind = SheetKind::ConfirmedLetter;
    // withSigner is still false here, so each letter appears once and the ids can be compared
    // directly.
    QList<qint64> order;
    for (const LetterSheet& s : letters::loadLetterSheets(a(), r))
        order << s.headerId;
    EXPECT_EQ(order, (QList<qint64>{head1, head2}));
    r.sortField = QStringLiteral("personnel_id");
    r.descending = true;
    order.clear();
    for (const LetterSheet& s : letters::loadLetterSheets(a(), r))
        order << s.headerId;
    EXPECT_EQ(order, (QList<qint64>{head2, head1}));
    // An empty id list selects nothing rather than everything, and an id without a letter is
    // passed over without an error.
    EXPECT_TRUE(letters::loadLetterSheets(a(), request({})).isEmpty());
    EXPECT_TRUE(letters::loadLetterSheets(a(), request({-100})).isEmpty());
}

TEST_P(LetterSheetDbTest, NextYearLettersCarryTheFixedCopyAndFourLines)
{
    addRow(head1, 501, 1, 201, 2, 20);
    foundation::Session s = letterSession();
    // The expected copy text begins with a space and is compared exactly. The single row of head1
    // is padded to four lines, while head2 has no rows and stays without lines.
    const QList<LetterSheet> sheets = letters::nextYearLetterSheets(a(), s, {head1, head2});
    ASSERT_EQ(sheets.size(), 2) << "no copies: one sheet per letter";
    EXPECT_EQ(sheets[0].title, QStringLiteral("ابلاغ پرسنلي"));
    EXPECT_EQ(sheetValue(sheets[0].closing, "نسخه"), QStringLiteral(" ساماندهي سال تحصيلي جديد"));
    EXPECT_EQ(sheetValue(sheets[0].closing, "مقام مسوول"), QString());
    EXPECT_EQ(sheets[0].lines.size(), 4);
    EXPECT_TRUE(sheets[1].lines.isEmpty());
}

// GoogleTest runs a TEST_P body only when its suite is instantiated, so the database tests above
// depend on this line.
RZ_INSTANTIATE_DB_TEST(LetterSheetDbTest);

} // namespace
