#include "letters/letter_form_fixture.h"
#include "letters/personnel_info.h"
#include "letters/personnel_info_form.h"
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
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_tah = 2, f_emt = 15, f_unm = 502, "
                            "f_vsz = 501, f_razmande = 0.99, f_jangi = 2.5 WHERE f_cod = 9001"));
    a().exec(QStringLiteral("INSERT INTO p_personnel_photos (f_cod, photo) VALUES (?, ?), (?, ?)"),
             {9001, portrait(), 9002, QByteArray("not a picture")});
    a().exec(QStringLiteral("INSERT INTO p_master_1_mad (f_p_master_1_code, inx, f_mad) VALUES "
                            "(9001, 1, NULL)"));

    letters::TFrmPersonnelInfo_tovra w(a());
    w.f_cod = 9001;
    w.LoadPersonnelInfo();
    EXPECT_EQ(w.edit(QStringLiteral("f_fam"))->text(), QStringLiteral("احمدي"));
    EXPECT_EQ(w.edit(QStringLiteral("f_tah_name"))->text(), QStringLiteral("متاهل"));
    EXPECT_EQ(w.edit(QStringLiteral("f_emt_name"))->text(), QString()); // no such type
    EXPECT_EQ(w.edit(QStringLiteral("f_unm_name"))->text(), QString()); // a dissolved unit
    EXPECT_EQ(w.edit(QStringLiteral("f_vsz_name"))->text(), QStringLiteral("دبيرستان فردوسي"));
    EXPECT_EQ(w.edit(QStringLiteral("f_razmande_whole"))->text(), QStringLiteral("1"));
    EXPECT_EQ(w.edit(QStringLiteral("f_razmande_part"))->text(), QStringLiteral("0"));
    EXPECT_EQ(w.edit(QStringLiteral("f_jangi_whole"))->text(), QStringLiteral("2"));
    EXPECT_EQ(w.edit(QStringLiteral("f_jangi_part"))->text(), QStringLiteral("6"));
    EXPECT_TRUE(w.rankShown(QStringLiteral("پايه")));
    EXPECT_FALSE(w.rankShown(QStringLiteral("طبقه")));
    ASSERT_NE(w.photo()->pixmap().isNull(), true);
    EXPECT_EQ(w.educationGrid()->rowCount(), 1);
    EXPECT_EQ(w.pages()->count(), 4);

    // an unreadable picture, and no picture at all, show none
    for (qint64 person : {9002, 9003}) {
        letters::TFrmPersonnelInfo_tovra other(a());
        other.f_cod = person;
        other.LoadPersonnelInfo();
        EXPECT_TRUE(other.photo()->pixmap().isNull()) << person;
    }
}

TEST_P(PersonnelInfoTest, LetterFormOpensTheDetailsWithAltF5)
{
    addHeader(9001);
    auto form = openForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->headerGrid()->setFocus();
    QString family;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &family] {
        auto* d = qobject_cast<letters::TFrmPersonnelInfo_tovra*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        family = d->edit(QStringLiteral("f_fam"))->text();
        d->reject();
    });
    timer->start(10);
    QTest::keyClick(form->headerGrid(), Qt::Key_F5, Qt::AltModifier);
    EXPECT_EQ(family, QStringLiteral("احمدي"));
}

// The demo database: a person with a photo and one without.
class PersonnelDemoTest : public rztest::DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(PersonnelDemoTest);

TEST_P(PersonnelDemoTest, DemoPersonsWithAndWithoutAPhoto)
{
    QString dir = qEnvironmentVariable("RZ_SHOTS");
    if (dir.isEmpty()) dir = rztest::testTempDir();
    QDir().mkpath(dir);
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
        }
        w.show();
        for (int page = 0; page < 2; ++page) {
            w.pages()->setCurrentIndex(page);
            QApplication::processEvents();
            EXPECT_TRUE(w.grab().save(
                QStringLiteral("%1/personnel_%2_%3.png").arg(dir).arg(person).arg(page)));
        }
    }
}

} // namespace
