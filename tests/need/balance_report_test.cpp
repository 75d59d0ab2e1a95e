/*
 * Drives the need balance report form against the letters test database and checks its grids,
 * messages and stored rows. SetUp plants the year and month parameters, two needs, and two rows
 * under one header. The long test then walks a single form through rejected dates, a valid
 * recompute, line selection and the two later pages. Its steps share that form, so each one starts
 * from the state the previous step left. The short test checks the sign-to-colour rule without a
 * form.
 */
#include "db/values.h"
#include "letters/modal_replies.h"
#include "need/balance_report.h"
#include "need/balance_report_form.h"
#include "server/letters_fixture.h"
#include "support/shots.h"
#include "widgets/grouped_grid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>

using namespace rztest;

class BalanceReportTest : public LettersDbTest
{
public:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        // The base SetUp can skip or fail, and its return does not end this method, so the check
        // has to come before the first database call.
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
        // Each parameter is deleted before it is inserted, so the form finds one value per name
        // whatever the database held. With these two set, the form is expected to open on
        // 1405/08/01.
        for (const auto& [name, value] :
             {std::pair{"THISYEAR", "6"}, std::pair{"PAYROLLMONTH", "8"}}) {
            a().exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = ?"),
                     {QLatin1String(name)});
            a().exec(
                QStringLiteral("INSERT INTO al_parameters (paramname, paramvalue) VALUES (?, ?)"),
                {QLatin1String(name), QLatin1String(value)});
        }
        // 30 against 24 and 10 against 16 differ by 6 in opposite directions. This gives one line
        // of each deviation colour and a footer total that cancels out.
        addNeed(501, 2, 30);
        addNeed(502, 4, 10);
        const qint64 h = addHeader(9001);
        addRow(h, 501, 1, 201, 2, 24, firstDay(), lastDay(), 1, true);
        addRow(h, 502, 1, 401, 4, 16, firstDay(), lastDay(), 1, true);
        // Another region's balance row stays out of this region's report.
        a().exec(
            QStringLiteral("INSERT INTO b_balance (region_id, year_id, org_id, train_group_id, "
                           "reqhrscount, rejectempty) VALUES (1302, 6, 503, 2, 5, 5)"));
    }
    static void save(QWidget* w, const QString& name)
    {
        // The fixed size gives the layout the same room in each shot, and the events are processed
        // so that pending layout and painting happen before the grab.
        w->resize(1200, 650);
        w->show();
        QApplication::processEvents();
        w->grab().save(rztest::shotsDir() + QStringLiteral("need53_%1.png").arg(name));
    }
    foundation::Session session;
};
RZ_INSTANTIATE_DB_TEST(BalanceReportTest);

TEST_P(BalanceReportTest, CriterionDateChecksAndRecompute)
{
    ModalReplies replies(a());
    auto* w = new need::TFrmBalanceRep(a(), session);
    EXPECT_EQ(w->dateText(), QStringLiteral("1405/08/01"));
    // The reference is taken before the first recompute and used to the end, so the grid has to
    // keep the same model object while its rows change.
    const GroupedRowsModel& m = *w->BalanceGrid()->model();
    EXPECT_EQ(m.rows().size(), 0); // nothing computed on opening
    {
        struct Case {
            const char* date;
            const char16_t* message;
        };
        // Month 13 is no date at all, while 1406/07/01 is a real date one day past the year's end.
        // Each must bring its own message.
        const Case cases[] = {
            {"1405/13/01", u" تاريخ ملاك سيستم ، درست وارد نشده مثال 1389/07/01"},
            {"1406/07/01", u"تاريخ وارد شده بايد بين محدوده زماني 1405/07/01 الي 1406/06/31 باشد. "
                           u"لطفا اصلاح نماييد"},
        };
        for (const Case& c : cases) {
            w->date_melak()->setText(QLatin1String(c.date));
            w->recompute();
            // An assertion that stops the test, because last() on an empty list is not allowed.
            ASSERT_FALSE(replies.seen.isEmpty());
            EXPECT_EQ(replies.texts().last(), QString::fromUtf16(c.message));
            EXPECT_EQ(m.rows().size(), 0);
        }
        // A refused date must write nothing either. The count is limited to region 1301 because
        // SetUp itself stored a row for 1302.
        EXPECT_EQ(
            a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = 1301"))
                .toInt(),
            0);
    }
    // The school year's last day is a criterion date.
    w->date_melak()->setText(QStringLiteral("1406/06/31"));
    w->recompute();
    EXPECT_FALSE(w->waitLabel()->isVisible());
    ASSERT_EQ(m.rows().size(), 2);
    // 1406/06/31 in the Persian calendar is 22 September 2027, so this also checks the conversion
    // on the way to the database.
    EXPECT_EQ(db::toDate(a().scalar(QStringLiteral("SELECT criterion_date FROM b_balance WHERE "
                                                   "region_id = 1301 AND org_id = 501"))),
              QDate(2027, 9, 22));
    EXPECT_EQ(m.groupFields(), (QStringList{"section_name", "orgname"}));
    EXPECT_EQ(m.rowCount(), 2); // two sections
    const int deviation = m.columnOf(QStringLiteral("rejectempty"));
    EXPECT_EQ(w->BalanceGrid()->footer()->item(0, deviation)->text(), QString()); // 6 - 6, blank

    // Deviation colours by sign, in data rows only.
    int seen = 0;
    // Walks section, unit, line. Child indexes hang from column 0, so only the last step asks for
    // the deviation column, and row 0 is enough because the two data rows fall into different
    // sections.
    for (int g = 0; g < m.rowCount(); ++g) {
        const QModelIndex section = m.index(g, 0);
        EXPECT_FALSE(m.index(g, deviation).data(Qt::BackgroundRole).isValid());
        const QModelIndex unit = m.index(0, 0, section);
        const QModelIndex line = m.index(0, deviation, unit);
        const double d = line.data().toDouble();
        const QColor bg = line.data(Qt::BackgroundRole).value<QColor>();
        EXPECT_EQ(bg, d >= 0 ? QColor(192, 220, 192) : QColor(128, 0, 0)) << d;
        EXPECT_EQ(line.data(Qt::ForegroundRole).value<QColor>(),
                  d >= 0 ? QColor(Qt::black) : QColor(Qt::white));
        ++seen;
        // Selecting the line shows its computation text.
        w->BalanceGrid()->view()->setCurrentIndex(m.index(0, 0, unit));
        EXPECT_TRUE(w->traceMemo()->toPlainText().startsWith(QStringLiteral("نياز ")));
    }
    // Without this count the loop could run zero times and its checks would pass unnoticed.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(replies.seen.size(), 2); // only the two date messages
    // The memo still holds the last line's text here, so an empty memo proves that selecting a
    // section row clears it.
    w->BalanceGrid()->view()->setCurrentIndex(m.index(0, 0));
    EXPECT_TRUE(w->traceMemo()->toPlainText().isEmpty());
    save(w, QStringLiteral("balance"));

    // Pages 2 and 3 are read when first shown.
    EXPECT_FALSE(w->personnelRead());
    w->pages()->setCurrentIndex(1);
    EXPECT_TRUE(w->personnelRead());
    save(w, QStringLiteral("balance_personnel"));
    w->pages()->setCurrentIndex(2);
    EXPECT_TRUE(w->unitsRead());
    const GroupedRowsModel& units = *w->UnitsGrid()->model();
    EXPECT_EQ(units.rows().size(), 2);
    // showUnitLetters takes no argument, so the line has to be made current before the call.
    w->UnitsGrid()->view()->setCurrentIndex(units.index(0, 0, units.index(0, 0)));
    w->showUnitLetters();
    EXPECT_EQ(w->LettersGrid()->model()->rows().size(), 1);
    save(w, QStringLiteral("balance_units"));
    delete w;
}

TEST_P(BalanceReportTest, DeviationColoursBySign)
{
    EXPECT_FALSE(need::deviationColours(QVariant()).has_value());
    // Zero belongs with the positive deviations; only values below zero turn dark red. A null
    // value, checked above, gets no colours at all.
    EXPECT_EQ(need::deviationColours(0)->background, QColor(192, 220, 192));
    EXPECT_EQ(need::deviationColours(QStringLiteral("3.5"))->text, QColor(Qt::black));
    EXPECT_EQ(need::deviationColours(-0.5)->background, QColor(128, 0, 0));
    EXPECT_EQ(need::deviationColours(-0.5)->text, QColor(Qt::white));
}
