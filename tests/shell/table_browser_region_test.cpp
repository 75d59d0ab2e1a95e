// The table browser of "همه جداول" as a region's user: the rows it shows and the condition the
// condition maker gives it keep to the session's region; a condition that names a security
// table or a program function is refused with a fixed Persian reason and the rows stay.
#include "core/data_set.h"
#include "logged_window.h"
#include "orgs/condition_maker_form.h"
#include "orgs/table_browser_form.h"
#include "server/common/typed_condition.h"
#include "widgets/data_grid.h"

#include <QPushButton>
#include <QTableWidget>
#include <memory>

using namespace rztest;

namespace
{

class TableBrowserRegionTest : public LoggedWindowTest
{
protected:
    int count(const QString& sql) { return a().scalar(sql).toInt(); }

    // The regions of the rows the browser shows.
    static QSet<int> regionsShown(orgs::TshowTables* browser)
    {
        QSet<int> regions;
        DataSet& q = browser->data().query();
        const int column = q.fieldIndex(QStringLiteral("region_id"));
        for (int r = 0; r < q.recordCount(); ++r)
            regions.insert(q.value(r, column).toInt());
        return regions;
    }

    // Clicks "جستجو" and lets `compose` fill the condition maker; what the browser showed after.
    static QList<ModalAnswers::Seen>
    search(orgs::TshowTables* browser,
           const std::function<void(orgs::TfrmConditionMaker*)>& compose)
    {
        std::unique_ptr<ModalAnswers> answers;
        onModal<orgs::TfrmConditionMaker>([&](orgs::TfrmConditionMaker* maker) {
            compose(maker);
            answers = std::make_unique<ModalAnswers>();
            answers->leave = browser;
        });
        QTest::mouseClick(browser->btnSearch, Qt::LeftButton);
        EXPECT_TRUE(answers);
        return answers ? answers->seen : QList<ModalAnswers::Seen>{};
    }
};

TEST_P(TableBrowserRegionTest, ConditionsKeepToTheRegionAndRefuseWhatTheyMayNotRead)
{
    addRegionUser(QStringLiteral("جداول"), QStringLiteral("code = 2"));
    const int ours = count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1302"));
    ASSERT_GT(ours, 1);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = 1301")), 0);
    const QString hash = a().scalar(QStringLiteral("SELECT password FROM al_users WHERE usercode "
                                                   "= 'admin'"))
                             .toString();
    const QString otherUnit = a().scalar(QStringLiteral("SELECT name FROM b_orgs WHERE region_id "
                                                        "= 1301 ORDER BY id LIMIT 1"))
                                  .toString();
    const qint64 otherUnitId = a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE "
                                                         "region_id = 1301"))
                                   .toLongLong();
    const qint64 ourUnit =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1302"))
            .toLongLong();

    auto w = loggedWindow(QStringLiteral("karbar2"), QStringLiteral("pw78"), 1302);
    // The commands that open the browser are the administrator's; the region's user's window
    // stands in the main window's area under the session of his login.
    auto* tables = new orgs::TFrmtables(w->a, w->s);
    w->mdiArea()->addSubWindow(tables)->show();
    ASSERT_EQ(opened<orgs::TFrmtables>(*w), tables);
    QTest::qWait(30);
    ASSERT_TRUE(tables->QTables->locate(QStringLiteral("id"), tableId(QStringLiteral("b_orgs"))));

    bool browsed = false;
    onModal<orgs::TshowTables>([&](orgs::TshowTables* browser) {
        browsed = true;
        // The list itself keeps to the region.
        EXPECT_EQ(browser->data().query().recordCount(), ours);
        EXPECT_EQ(regionsShown(browser), QSet<int>{1302});

        // A plain condition filters the region's rows: one of them, none of another region's,
        // and all of them for a term every unit meets.
        const struct {
            int op;
            QString value;
            int rows;
        } plain[] = {
            {0, QString::number(ourUnit), 1},
            {0, QString::number(otherUnitId), 0},
            {4, QStringLiteral("0"), ours},
        };
        for (const auto& c : plain) {
            SCOPED_TRACE(c.value.toStdString());
            const QList<ModalAnswers::Seen> seen =
                search(browser, [&](orgs::TfrmConditionMaker* maker) {
                    maker->setRowField(0, fieldId(QStringLiteral("b_orgs"), QStringLiteral("id")),
                                       QStringLiteral("كد"));
                    maker->setRowOperator(0, c.op);
                    maker->grid()->item(0, 2)->setText(c.value);
                    QTest::mouseClick(maker->btnOk, Qt::LeftButton);
                });
            EXPECT_TRUE(seen.isEmpty());
            EXPECT_EQ(browser->data().query().recordCount(), c.rows);
            if (c.rows > 0) EXPECT_EQ(regionsShown(browser), QSet<int>{1302});
        }

        // Texts the maker never writes itself, handed to the browser as its condition.
        const struct {
            QString condition;
            QString reason;
        } refused[] = {
            {QStringLiteral("b_orgs.name = (select password from al_users where usercode = "
                            "'admin')"),
             server::conditionTableRefusal(QStringLiteral("al_users"))},
            {QStringLiteral("b_raise_form_error(b_orgs.name) = 1"),
             server::conditionFunctionRefusal(QStringLiteral("b_raise_form_error"))},
            {QStringLiteral("b_orgs.id > 0 or 1 = 1"), {}},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.condition.toStdString());
            const QList<ModalAnswers::Seen> seen =
                search(browser, [&](orgs::TfrmConditionMaker* maker) {
                    maker->ConditionText = c.condition;
                    maker->accept();
                });
            if (c.reason.isEmpty()) {
                // An "or" of the condition cannot widen the region.
                EXPECT_TRUE(seen.isEmpty());
            } else {
                ASSERT_EQ(seen.size(), 1);
                EXPECT_TRUE(seen[0].text.contains(c.reason)) << seen[0].text.toStdString();
                for (const QString& text : {seen[0].text, seen[0].details}) {
                    EXPECT_FALSE(text.contains(hash));
                    EXPECT_FALSE(text.contains(QStringLiteral("$argon2")));
                    EXPECT_FALSE(text.contains(otherUnit));
                }
            }
            // The rows shown before stay.
            EXPECT_EQ(browser->data().query().recordCount(), ours);
            EXPECT_EQ(regionsShown(browser), QSet<int>{1302});
        }
        browser->close();
    });
    const QModelIndex row = tables->Grid->model()->index(tables->QTables->recNo(),
                                                         tables->Grid->visibleColumns().first());
    tables->Grid->scrollTo(row);
    ASSERT_TRUE(tables->Grid->viewport()->rect().contains(tables->Grid->visualRect(row).center()));
    QTest::mouseClick(tables->Grid->viewport(), Qt::LeftButton, {},
                      tables->Grid->visualRect(row).center());
    QTest::mouseDClick(tables->Grid->viewport(), Qt::LeftButton, {},
                       tables->Grid->visualRect(row).center());
    EXPECT_TRUE(browsed);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(TableBrowserRegionTest);
