/*
 * Tests the split of decimal periods, the choice of rank controls by employment type, and the
 * personnel details form built on both. The pure functions are checked with tables of values. The
 * database tests write a person's row, code lists, photo, statements and duties first, then set
 * f_cod and call LoadPersonnelInfo, and read the result from the form's edits and grids. One test
 * opens the same form from the letter form by keyboard, and the last loads two demo persons and
 * saves a picture of each page.
 */
#include "letters/letter_form_fixture.h"
#include "letters/personnel_info.h"
#include "letters/personnel_info_form.h"
#include "support/shots.h"
#include "widgets/data_grid.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace
{

using letters::PeriodSplit;

TEST(PersonnelPeriods, SplitsRoundHalfToEvenAndCarry)
{
    struct Case {
        double value;
        bool months;
        PeriodSplit expected;
    } cases[] = {
        {0.99, true, {1, 0}},   // 29.7 days round to 30 and carry
        {14.99, true, {15, 0}}, //
        {2.5, true, {2, 15}},   //
        {0.25, true, {0, 8}},   // 7.5 days: half to even
        {0.75, true, {0, 22}},  // 22.5 days: half to even
        {3, true, {3, 0}},      //
        {2.5, false, {2, 6}},   //
        {1.99, false, {2, 0}},  // 11.88 months round to 12 and carry
        {0.125, false, {0, 2}}, // 1.5 months
        {0.375, false, {0, 4}}, // 4.5 months
    };
    for (const Case& c : cases) {
        const PeriodSplit s =
            c.months ? letters::monthsAndDays(c.value) : letters::yearsAndMonths(c.value);
        EXPECT_EQ(s.whole, c.expected.whole) << c.value << (c.months ? " months" : " years");
        EXPECT_EQ(s.part, c.expected.part) << c.value << (c.months ? " months" : " years");
    }
}

// The five types in the loop show grade and rank alone. Type 1 shows the aligner pair, group and
// floor instead, and type 8 adds degree to group but drops floor.
TEST(PersonnelPeriods, RankControlsFollowTheEmploymentType)
{
    for (int type : {14, 15, 16, 17, 19}) {
        const letters::RankVisibility v = letters::rankVisibility(type);
        EXPECT_TRUE(v.grade && v.rank) << type;
        EXPECT_FALSE(v.alignerRank || v.alignerGrade || v.group || v.floor || v.degree) << type;
    }
    const letters::RankVisibility other = letters::rankVisibility(1);
    EXPECT_TRUE(other.alignerRank && other.alignerGrade && other.group && other.floor);
    EXPECT_FALSE(other.grade || other.rank || other.degree);
    const letters::RankVisibility eight = letters::rankVisibility(8);
    EXPECT_TRUE(eight.degree && eight.group);
    EXPECT_FALSE(eight.floor || eight.grade);
}

// Encodes a small one-colour image as JPEG in memory, giving the photo column bytes that really
// decode. The buffer writes into the array that is returned, so no file is needed.
QByteArray portrait()
{
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return bytes;
}

class PersonnelInfoTest : public rztest::LetterFormDbTest
{
};
RZ_INSTANTIATE_DB_TEST(PersonnelInfoTest);

TEST_P(PersonnelInfoTest, ShowsThePersonWithLookupsPhotoAndPeriods)
{
    a().exec(QStringLiteral("INSERT INTO b_marriage_types (id, name) VALUES (2, 'متاهل')"));
    a().exec(QStringLiteral("UPDATE b_orgs SET destroy_types_id = 5 WHERE id = 502"));
    // Each value aims at one path: 15 is an employment type without a name row, 502 is the unit
    // just marked as destroyed, 501 is a unit still in force, and the two decimals test the period
    // split with and without a carry.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_tah = 2, f_emt = 15, f_unm = 502, "
                            "f_vsz = 501, f_razmande = 0.99, f_jangi = 2.5 WHERE f_cod = 9001"));
    // Person 9001 gets a readable picture and 9002 bytes that no image format accepts, while 9003
    // gets no photo row at all.
    a().exec(QStringLiteral("INSERT INTO p_personnel_photos (f_cod, photo) VALUES (?, ?), (?, ?)"),
             {9001, portrait(), 9002, QByteArray("not a picture")});
    // The code f_mad is left NULL, and the education grid is still expected to hold one row.
    a().exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad) VALUES "
                            "(9001, 1, NULL)"));

    letters::TFrmPersonnelInfo_tovra w(a());
    // The code must be set before the load, which takes no argument and finds the person through
    // it.
    w.f_cod = 9001;
    w.LoadPersonnelInfo();
    EXPECT_EQ(w.edit(QStringLiteral("f_fam"))->text(), QStringLiteral("احمدي"));
    EXPECT_EQ(w.edit(QStringLiteral("f_tah_name"))->text(), QStringLiteral("متاهل"));
    EXPECT_EQ(w.edit(QStringLiteral("f_emt_name"))->text(), QString()); // no such type
    EXPECT_EQ(w.edit(QStringLiteral("f_unm_name"))->text(), QString()); // a dissolved unit
    EXPECT_EQ(w.edit(QStringLiteral("f_vsz_name"))->text(), QStringLiteral("دبيرستان فردوسي"));
    EXPECT_EQ(w.edit(QStringLiteral("f_razmande_whole"))->text(), QStringLiteral("1"));
    EXPECT_EQ(w.edit(QStringLiteral("f_razmande_part"))->text(), QStringLiteral("0"));
    // Half of 2.5 comes out as 6, so this value is split as years and months; a split into months
    // and days would give 15.
    EXPECT_EQ(w.edit(QStringLiteral("f_jangi_whole"))->text(), QStringLiteral("2"));
    EXPECT_EQ(w.edit(QStringLiteral("f_jangi_part"))->text(), QStringLiteral("6"));
    // Type 15 has no name to show, yet its number still selects the rank controls, as
    // rankVisibility does for 14 to 17 and 19.
    EXPECT_TRUE(w.rankShown(QStringLiteral("پايه")));
    EXPECT_FALSE(w.rankShown(QStringLiteral("طبقه")));
    ASSERT_NE(w.photo()->pixmap().isNull(), true);
    EXPECT_EQ(w.educationGrid()->rowCount(), 1);
    EXPECT_EQ(w.pages()->count(), 4);
    EXPECT_EQ(w.edit(QStringLiteral("f_jnc_name"))->text(), QStringLiteral("مرد"));

    // an unreadable picture, and no picture at all, show none
    for (qint64 person : {9002, 9003}) {
        // A new form for each person, so that no picture from an earlier load can remain in it.
        letters::TFrmPersonnelInfo_tovra other(a());
        other.f_cod = person;
        other.LoadPersonnelInfo();
        EXPECT_TRUE(other.photo()->pixmap().isNull()) << person;
    }
}

// Fills one code list row for each lookup under test and then loads the person once, so a lookup
// tied to the wrong column or table leaves its edit empty or shows another name.
TEST_P(PersonnelInfoTest, EveryLookupStatementDutyAndEncouragementIsShown)
{
    // The number of lookups is pinned: adding or removing one fails here until this count, and
    // preferably the table below, is brought into line.
    EXPECT_EQ(letters::personnelLookups().size(), 34);
    // one code list row per lookup: the name says which column found it
    const struct {
        const char* column;
        // Null where the test relies on the code already having its row in the fixture's data.
        const char* insert;
        // The empty QVariant of f_sss is bound as NULL, and the form is still expected to show the
        // name stored under id 0.
        QVariant code;
        const char* edit; // the edit or rank control showing it
    } cases[] = {
        {"f_sss", "INSERT INTO p_certificate_serials (id, name) VALUES (0, 'سري صفر')", QVariant(),
         "f_sss_name"},
        {"f_din", "INSERT INTO b_religions (id, name) VALUES (1, 'اسلام')", 1, "f_din_name"},
        {"f_shb", "INSERT INTO p_cities (id, name) VALUES (7, 'شهر هفت')", 7, "f_shb_name"},
        {"f_osb", nullptr, 1, "f_osb_name"},
        {"f_wif", "INSERT INTO b_mate_jobs (id, name) VALUES (3, 'معلم')", 3, "f_wif_name"},
        {"f_mil", "INSERT INTO b_conscript_types (id, name) VALUES (2, 'پايان خدمت')", 2,
         "f_mil_name"},
        {"f_vmk", "INSERT INTO p_house_types (id, name) VALUES (1, 'شخصي')", 1, "f_vmk_name"},
        {"f_mng_type", "INSERT INTO p_mng_types (id, name) VALUES (4, 'مدير مدرسه')", 4,
         "f_mng_type_name"},
        {"maghamid", "INSERT INTO p_maghampost (id, posttitle) VALUES (9, 'رئيس اداره')", 9,
         "maghamid_name"},
        {"f_mnm", nullptr, 1302, "f_mnm_name"},
        {"f_mne", nullptr, 1401, "f_mne_name"},
        {"f_mta", nullptr, 1301, "f_mta_name"},
        {"f_mba", nullptr, 1302, "f_mba_name"},
    };
    for (const auto& c : cases) {
        if (c.insert) a().exec(QString::fromUtf8(c.insert));
        // A column name cannot be a bound parameter, so it is put into the text from the fixed
        // table above; the code itself is bound.
        a().exec(QStringLiteral("UPDATE p_master_1 SET %1 = ? WHERE f_cod = 9001")
                     .arg(QLatin1String(c.column)),
                 {c.code});
    }
    // ranks of an employment type of aligned ranks, and the general codes of type 5 only
    a().exec(
        QStringLiteral("INSERT INTO al_commcodes (id, codetypeid, name) VALUES (3, 5, 'سرهنگ'), "
                       "(3, 6, 'ديگر')"));
    a().exec(QStringLiteral("INSERT INTO p_aligner_types (id, name) VALUES (2, 'مرتبه دو')"));
    a().exec(QStringLiteral("INSERT INTO p_grades (id, name) VALUES (11, 'پايه يازده')"));
    // Type 8 is the one whose degree control is visible, and code 3 exists twice in al_commcodes,
    // so the degree text shows whether the code type was taken into account.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_emt = 8, f_tag = 3, f_hat = 2, f_grp = 2, "
                            "f_ctb = 11 WHERE f_cod = 9001"));
    // two statements: the later one in force is shown, the cancelled one (state 2) is not
    a().exec(QStringLiteral("INSERT INTO p_statement_types (id, name) VALUES (1, 'ارتقاي پايه')"));
    // Event 2 has a NULL state and must count as in force. Event 3 has the latest date of all, so
    // choosing by date alone would wrongly pick the cancelled one.
    a().exec(QStringLiteral("INSERT INTO p_events (id, f_prs, f_vaz, f_rjr) VALUES "
                            "(1, 9001, 1, ?), (2, 9001, NULL, ?), (3, 9001, 2, ?)"),
             {QDate(2024, 3, 1), QDate(2025, 3, 1), QDate(2026, 3, 1)});
    // The ruleid column ties the items to the events. Statement 2 has two items, 98765432 and
    // 1234568, which add up to exactly 100000000; the amounts 5 and 7 belong to the other two
    // statements and would spoil that total if they were included.
    a().exec(QStringLiteral("INSERT INTO p_last_rules_events (id, ruleid, rule_no, rule_date, "
                            "exec_date, statement_type_id, item_name, amount) VALUES "
                            "(1, 2, '12/345', ?, ?, 1, 'حقوق مبنا', 98765432), "
                            "(2, 2, '12/345', ?, ?, 1, 'فوق العاده', 1234568), "
                            "(3, 1, '11/1', ?, ?, 1, 'حقوق مبنا', 5), "
                            "(4, 3, '13/9', ?, ?, 1, 'حقوق مبنا', 7)"),
             {QDate(2025, 2, 20), QDate(2025, 3, 1), QDate(2025, 2, 20), QDate(2025, 3, 1),
              QDate(2024, 2, 20), QDate(2024, 3, 1), QDate(2026, 2, 20), QDate(2026, 3, 1)});
    a().exec(
        QStringLiteral("INSERT INTO p_event_co_duties (id, f_num, f_a, f_b, f_c, f_d, f_e, "
                       "f_f, f_k) VALUES (1, 9001, ?, ?, 1, 'دبيرستان فردوسي', 6, '', '5/77')"),
        {QDate(2025, 9, 23), QDate(2026, 6, 30)});
    // Encouragements and punishments are stored in separate tables, but the form lists them
    // together in one grid.
    a().exec(QStringLiteral("INSERT INTO p_event_abets (id, f_num, f_dat, f_d, f_mag, f_pst, f_l, "
                            "f_g) VALUES (1, 9001, ?, 'تشويق كتبي', 'مدير كل', 3, 2, '8/1')"),
             {QDate(2025, 1, 5)});
    a().exec(QStringLiteral("INSERT INTO p_event_chastises (id, f_num, f_dat, f_d, f_mag, f_pst, "
                            "f_g) VALUES (1, 9001, ?, 'تذكر كتبي', 'رئيس اداره', 3, '8/2')"),
             {QDate(2025, 6, 5)});

    letters::TFrmPersonnelInfo_tovra w(a());
    w.f_cod = 9001;
    w.LoadPersonnelInfo();
    // This loop only asks that every lookup found some name; a few exact texts are compared after
    // it.
    for (const auto& c : cases)
        EXPECT_FALSE(w.edit(QLatin1String(c.edit))->text().isEmpty()) << c.column;
    EXPECT_EQ(w.edit(QStringLiteral("f_sss_name"))->text(), QStringLiteral("سري صفر"));
    EXPECT_EQ(w.edit(QStringLiteral("f_mne_name"))->text(), QStringLiteral("ناحيه ديگر"));
    EXPECT_EQ(w.rankText(QStringLiteral("درجه")), QStringLiteral("سرهنگ"));
    EXPECT_EQ(w.rankText(QStringLiteral("مرتبه همترازي")), QStringLiteral("مرتبه دو"));
    EXPECT_TRUE(w.rankShown(QStringLiteral("درجه")));

    // Only the two items of statement 2 may appear, out of four stored ones.
    ASSERT_EQ(w.statementGrid()->rowCount(), 2);
    EXPECT_EQ(w.statementGrid()->item(0, 0)->text(), QStringLiteral("12/345"));
    EXPECT_EQ(w.statementGrid()->item(0, 3)->text(), QStringLiteral("ارتقاي پايه"));
    EXPECT_EQ(w.statementGrid()->item(0, 5)->text(), QStringLiteral("98,765,432"));
    EXPECT_EQ(w.statementSum()->text(), QStringLiteral("100,000,000"));
    ASSERT_EQ(w.dutiesGrid()->rowCount(), 1);
    // This text is not among the values inserted for the duty, so it must have been looked up from
    // a code.
    EXPECT_EQ(w.dutiesGrid()->item(0, 0)->text(), QStringLiteral("دبير"));
    // One row from each of the two tables; column 4 tells which kind a row is.
    ASSERT_EQ(w.abetsGrid()->rowCount(), 2);
    EXPECT_EQ(w.abetsGrid()->item(0, 4)->text(), QStringLiteral("تشويق"));
    EXPECT_EQ(w.abetsGrid()->item(1, 4)->text(), QStringLiteral("تنبيه"));

    // a person without a statement shows none and no total
    letters::TFrmPersonnelInfo_tovra other(a());
    // Person 9002 was given none of these events, and the total must then be blank text rather
    // than a zero.
    other.f_cod = 9002;
    other.LoadPersonnelInfo();
    EXPECT_EQ(other.statementGrid()->rowCount(), 0);
    EXPECT_TRUE(other.statementSum()->text().isEmpty());
    EXPECT_EQ(other.abetsGrid()->rowCount(), 0);
}

TEST_P(PersonnelInfoTest, LetterFormOpensTheDetailsWithAltF5)
{
    addHeader(9001);
    auto form = openForm();
    form->show();
    // The window is made active and the grid focused so that the shortcut starts from where a user
    // would press it.
    QApplication::setActiveWindow(form.get());
    form->headerGrid()->setFocus();
    QString family;
    // The details open as a modal dialog, so keyClick does not return until that dialog closes.
    // The timer is therefore started first and polls every 10 ms from inside the dialog's event
    // loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &family] {
        auto* d =
            qobject_cast<letters::TFrmPersonnelInfo_tovra*>(QApplication::activeModalWidget());
        if (!d) return;
        // Stopped before the dialog is touched, so the handler does its work once.
        timer->stop();
        timer->deleteLater();
        // Read before reject, because the dialog may be gone once the key press returns.
        family = d->edit(QStringLiteral("f_fam"))->text();
        d->reject();
    });
    timer->start(10);
    QTest::keyClick(form->headerGrid(), Qt::Key_F5, Qt::AltModifier);
    // The text stays empty unless the dialog was found, so this also proves that Alt+F5 opened it.
    EXPECT_EQ(family, QStringLiteral("احمدي"));
}

// The demo database: a person with a photo and one without.
class PersonnelDemoTest : public rztest::DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(PersonnelDemoTest);

// Loads the demo persons without changing any data. The exact counts and sums hold for 1001 only;
// for 1002 it is enough that the family name is filled and the photo stays empty.
TEST_P(PersonnelDemoTest, DemoPersonsWithAndWithoutAPhoto)
{
    const QString dir = rztest::shotsDir();
    for (const auto& [person, hasPhoto] : {std::pair{1001, true}, std::pair{1002, false}}) {
        letters::TFrmPersonnelInfo_tovra w(a());
        w.f_cod = person;
        w.LoadPersonnelInfo();
        EXPECT_EQ(!w.photo()->pixmap().isNull(), hasPhoto) << person;
        EXPECT_FALSE(w.edit(QStringLiteral("f_fam"))->text().isEmpty()) << person;
        if (person == 1001) {
            EXPECT_EQ(w.historyGrid()->rowCount(), 2);
            EXPECT_EQ(w.edit(QStringLiteral("f_razmande_whole"))->text(), QStringLiteral("15"));
            EXPECT_EQ(w.edit(QStringLiteral("f_razmande_part"))->text(), QStringLiteral("0"));
            EXPECT_EQ(w.statementGrid()->rowCount(), 3);
            EXPECT_EQ(w.statementSum()->text(), QStringLiteral("255,900,000"));
            EXPECT_EQ(w.dutiesGrid()->rowCount(), 1);
            EXPECT_EQ(w.abetsGrid()->rowCount(), 2);
            EXPECT_EQ(w.edit(QStringLiteral("f_shb_name"))->text(), QStringLiteral("تهران"));
        }
        w.show();
        w.resize(1000, 760);
        // The bound 4 matches the page count checked earlier. Events are processed after each
        // switch so that the page is laid out before it is grabbed, and each picture is named by
        // person and page, such as personnel_1001_0.png.
        for (int page = 0; page < 4; ++page) {
            w.pages()->setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_TRUE(w.grab().save(
                QStringLiteral("%1/personnel_%2_%3.png").arg(dir).arg(person).arg(page)));
        }
    }
}

} // namespace
