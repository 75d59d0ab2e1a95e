#include "letter_main_window.h"
#include "letters/personnel_info_form.h"
#include "support/shots.h"
#include "support/window_fit.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

using namespace rztest;

namespace
{

class PersonnelDetailsWindowTest : public LetterMainWindowTest
{
protected:
    // The letter form on a letter of the region's year given to the demo person whose details
    // are filled, that letter clicked; null when it cannot be reached.
    letters::TFrmSignification* openLetterOfFilledPerson()
    {
        a().exec(QStringLiteral(
            "UPDATE b_significations_head SET personnel_id = 1001 WHERE id = (SELECT MIN(id) "
            "FROM b_significations_head WHERE region_id = 1301 AND year_id = 6)"));
        letters::TFrmSignification* form = openLetterForm();
        if (!form) return nullptr;
        DataSet& h = form->sets().header();
        if (!h.locate(QStringLiteral("personnel_id"), 1001)) return nullptr;
        DataGrid* grid = form->headerGrid();
        clickCell(grid, h.recNo(), grid->columnOfField(QStringLiteral("personnel_id")));
        return form;
    }
};

// The caption's label on a page, or null.
QLabel* captionOn(QWidget* page, const QString& caption)
{
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->text() == caption) return l;
    return nullptr;
}

// What the details window showed, read while it was open.
struct Seen {
    bool opened = false;
    QStringList missing;          // captions not found on their page, or cut, or hidden
    QHash<QString, QString> text; // edit or rank control -> its text
    QString typedAddress;         // the address after typing into it
    QString typedPeriod;          // a period box after typing digits and letters
};

// Opens the details of the current letter's person with Alt+F5 and reads, page by page as the
// clerk clicks the tabs, the captions and values named.
Seen readDetails(letters::TFrmSignification* form,
                 const QList<std::pair<int, QList<std::pair<QString, QString>>>>& pages,
                 const QStringList& ranks, bool type)
{
    Seen seen;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d =
            qobject_cast<letters::TFrmPersonnelInfo_tovra*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        seen.opened = true;
        QTabBar* bar = d->pages()->tabBar();
        for (const auto& [index, fields] : pages) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
            QTest::qWait(10);
            QWidget* page = d->pages()->currentWidget();
            d->grab().save(shotsDir() + QStringLiteral("personnel_details_%1.png").arg(index));
            if (d->pages()->currentIndex() != index) {
                seen.missing << QStringLiteral("page %1").arg(index);
                continue;
            }
            for (const auto& [column, caption] : fields) {
                QLabel* l = captionOn(page, caption);
                if (!l || !l->isVisible() ||
                    l->width() < l->fontMetrics().horizontalAdvance(caption))
                    seen.missing << caption;
                QLineEdit* e = d->edit(column);
                if (!e || !e->isVisible() || !page->isAncestorOf(e))
                    seen.missing << column;
                else
                    seen.text.insert(column, e->text());
            }
            if (index == 1)
                for (const QString& r : ranks) {
                    if (!d->rankShown(r)) seen.missing << r;
                    seen.text.insert(r, d->rankText(r));
                }
        }
        if (type) {
            // the view saves nothing: its edits are read-only, and the period boxes take
            // digits only and are dropped at close
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            QLineEdit* address = d->edit(QStringLiteral("f_adr"));
            QTest::mouseClick(address, Qt::LeftButton);
            QTest::keyClicks(address, QStringLiteral("123"));
            seen.typedAddress = address->text();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
            QLineEdit* period = d->edit(QStringLiteral("f_razmande_whole"));
            QTest::mouseClick(period, Qt::LeftButton);
            QTest::keyClick(period, Qt::Key_End);
            QTest::keyClicks(period, QStringLiteral("7x"));
            seen.typedPeriod = period->text();
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    timer->start(10);
    // a closed dialog leaves no active window on the offscreen platform
    QApplication::setActiveWindow(form->window());
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F5, Qt::AltModifier);
    return seen;
}

// The clerk opens the details of a person from a letter in the main window: the address,
// phones and employment ids, the aligned grade, group and floor, and the person's background
// stand on their pages under their captions, whole.
TEST_P(PersonnelDetailsWindowTest, AddressRanksAndBackgroundShowOnTheirPages)
{
    // a letter of the region's year for the demo person whose details are filled
    letters::TFrmSignification* form = openLetterOfFilledPerson();
    ASSERT_NE(form, nullptr);

    using Fields = QList<std::pair<QString, QString>>;
    const Fields main = {{"f_adr", "نشاني"},        {"f_pcd", "كد پستي"},
                         {"f_tel", "تلفن"},         {"f_mob", "تلفن همراه"},
                         {"f_ems", "شماره مستخدم"}, {"f_bim", "شماره بيمه"}};
    const Fields background = {{"f_grb", "گروه بدو ورود"},
                               {"f_pab", "پايه بدو ورود"},
                               {"f_nhb", "شماره اولين حكم"},
                               {"f_dhb", "تاريخ اولين حكم"},
                               {"f_k50", "كارآموزي تا سال 50 (ماه)"},
                               {"f_k63", "كارآموزي تا سال 63 (ماه)"},
                               {"f_ka63", "كارآموزي از سال 63 (ماه)"},
                               {"f_ksr", "كسورات"},
                               {"f_bgr", "بيمه غير رسمي (ماه)"},
                               {"f_sar", "خدمت سربازي (ماه)"},
                               {"f_hsg", "حقوق سالهاي قبل"},
                               {"f_emz", "امتياز تشويقي"},
                               {"f_mnm_name", "منطقه  مبدامامور"}};
    const QStringList ranks = {QStringLiteral("مرتبه همترازي"), QStringLiteral("پايه همترازي"),
                               QStringLiteral("گروه"), QStringLiteral("طبقه")};
    const Seen seen = readDetails(form, {{0, main}, {1, {}}, {3, background}}, ranks, true);
    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(seen.missing.isEmpty()) << seen.missing.join(u',').toStdString();
    const std::pair<const char*, const char*> expected[] = {
        {"f_adr", "تهران، خيابان انقلاب، كوچه بهار، پلاك 12"},
        {"f_pcd", "1581734511"},
        {"f_tel", "02188301234"},
        {"f_mob", "09121234567"},
        {"f_ems", "3012547"},
        {"f_bim", "1120450"},
        {"پايه همترازي", "3"},
        {"گروه", "6"},
        {"طبقه", "2"},
        {"مرتبه همترازي", "مرتبه دو"},
        {"f_grb", "4"},
        {"f_pab", "1"},
        {"f_nhb", "1379/4120"},
        {"f_dhb", "1379/07/02"},
        {"f_k50", "0"},
        {"f_ka63", "6"},
        {"f_ksr", "48,500,000"},
        {"f_bgr", "14"},
        {"f_sar", "24"},
        {"f_hsg", "12,600,000"},
        {"f_emz", "3"}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(seen.text.value(QString::fromUtf8(key)), QString::fromUtf8(value)) << key;
    EXPECT_EQ(seen.typedAddress, QString::fromUtf8(expected[0].second));
    EXPECT_EQ(seen.typedPeriod, QStringLiteral("157"));

    // opened again: the stored values, nothing of what was typed
    const Seen again = readDetails(form, {{0, main}}, {}, false);
    ASSERT_TRUE(again.opened);
    EXPECT_EQ(again.text.value(QStringLiteral("f_adr")), QString::fromUtf8(expected[0].second));
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT f_razmande FROM p_master_1 WHERE f_cod = 1001"))
                  .toDouble(),
              14.99);
}

// On a screen 768 pixels high the details window shows its exit button, the statement's total
// and its grids whole or on pages that scroll, and the background page shows the years of
// service as the employment page does.
TEST_P(PersonnelDetailsWindowTest, FitsTheScreenAndShowsYearsOfServiceOnBothPages)
{
    letters::TFrmSignification* form = openLetterOfFilledPerson();
    ASSERT_NE(form, nullptr);

    bool opened = false;
    QStringList problems;
    QString jobYears, backgroundYears;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* d =
            qobject_cast<letters::TFrmPersonnelInfo_tovra*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        opened = true;
        QTest::qWait(20);
        problems = windowFitProblems(d, QSize(1366, 768));
        QTabBar* bar = d->pages()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        d->grab().save(shotsDir() + QStringLiteral("personnel_details_fit.png"));
        if (QLineEdit* e = d->editOn(1, QStringLiteral("f_sdc"))) jobYears = e->text();
        if (QLineEdit* e = d->editOn(3, QStringLiteral("f_sdc"))) backgroundYears = e->text();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    timer->start(10);
    QApplication::setActiveWindow(form->window());
    form->headerGrid()->setFocus();
    QTest::keyClick(form->headerGrid(), Qt::Key_F5, Qt::AltModifier);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(jobYears, QStringLiteral("29"));
    EXPECT_EQ(backgroundYears, QStringLiteral("29"));
}

} // namespace

RZ_INSTANTIATE_DB_TEST(PersonnelDetailsWindowTest);
