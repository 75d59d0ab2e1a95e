/*
 * Locks a form holding a data set, a grid, a navigator and an action, then tries to change the
 * data by each route. Direct DataSet calls must throw Abort with the read-only reason, while the
 * grid and the navigator must show that reason in a dialog. Finally the table is read back to
 * prove that its single row is unchanged.
 */
#include "core/abort.h"
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "support/db_fixture.h"
#include "support/modal_answers.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/form_lock.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace rztest;

class FormLockTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(FormLockTest);

// A locked form refuses every change and says why: the window is only for reading.
TEST_P(FormLockTest, LockedFormRefusesEveryChangeAndSaysWhy)
{
    a().exec(QStringLiteral("INSERT INTO al_logs (type) VALUES ('T')"));
    QWidget form;
    // The lock receives just the form, so it has to find the data set, action and widgets from
    // there; all are created before it is applied.
    auto* rows = new DataSet(a(), &form);
    rows->setTable(QStringLiteral("al_logs"));
    rows->open();
    auto* save = new QAction(QStringLiteral("ثبت"), &form);
    auto* layout = new QVBoxLayout(&form);
    auto* grid = new DataGrid(&form);
    grid->setDataSet(rows);
    auto* navigator = new DataNavigator(&form);
    navigator->setDataSet(rows);
    // With confirmation on, Delete would raise its own question and the count of exactly one
    // dialog below would not hold.
    navigator->setConfirmDelete(false);
    layout->addWidget(grid);
    layout->addWidget(navigator);
    form.show();

    foundation::LockFormReadOnly(&form);
    EXPECT_FALSE(save->isEnabled());

    const QString why = QStringLiteral("فقط براي مشاهده");
    // Expects Abort and nothing else: any other exception escapes and fails the test. The data set
    // must also not be left half way into an edit.
    const auto refusesWithItsReason = [&](const std::function<void()>& change) {
        try {
            change();
            ADD_FAILURE() << "the change went through";
        } catch (const Abort& e) {
            EXPECT_TRUE(e.message().contains(why)) << e.message().toStdString();
        }
        EXPECT_FALSE(rows->isEditing());
    };
    refusesWithItsReason([&] { rows->insert(); });
    refusesWithItsReason([&] { rows->edit(); });
    refusesWithItsReason([&] { rows->set(QStringLiteral("type"), QStringLiteral("X")); });
    refusesWithItsReason([&] { rows->remove(); });

    // Through the grid and the navigator: nothing changes, and each button's refusal is told.
    const int typeColumn = grid->columnOfField(QStringLiteral("type"));
    {
        // The answer is prepared before the change, and the wait allows for a message that appears
        // only after the call has returned.
        const auto seen = answerInOrder({QStringLiteral("تاييد")});
        EXPECT_FALSE(grid->dataModel()->setData(grid->dataModel()->index(0, typeColumn),
                                                QStringLiteral("X")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen->isEmpty(); }, 3000));
        ASSERT_EQ(seen->size(), 1);
        EXPECT_TRUE(seen->first().contains(why)) << seen->first().toStdString();
    }
    for (DataNavigator::Button b :
         {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete}) {
        const auto seen = answerInOrder({QStringLiteral("تاييد")});
        navigator->click(b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen->isEmpty(); }, 3000));
        ASSERT_EQ(seen->size(), 1) << int(b);
        EXPECT_TRUE(seen->first().contains(why)) << seen->first().toStdString();
    }
    // Gives a late second message time to appear, so the next check would catch it.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT type FROM al_logs")).toString(),
              QStringLiteral("T"));
}
