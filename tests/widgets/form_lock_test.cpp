#include "core/abort.h"
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "db/connection.h"
#include "support/db_fixture.h"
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

TEST_P(FormLockTest, LockedFormSilentlyRefusesEveryChange)
{
    a().exec(QStringLiteral("INSERT INTO al_logs (type) VALUES ('T')"));
    QWidget form;
    auto* rows = new DataSet(a(), &form);
    rows->setTable(QStringLiteral("al_logs"));
    rows->open();
    auto* save = new QAction(QStringLiteral("ثبت"), &form);
    auto* layout = new QVBoxLayout(&form);
    auto* grid = new DataGrid(&form);
    grid->setDataSet(rows);
    auto* navigator = new DataNavigator(&form);
    navigator->setDataSet(rows);
    navigator->setConfirmDelete(false);
    layout->addWidget(grid);
    layout->addWidget(navigator);
    form.show();

    foundation::LockFormReadOnly(&form);
    EXPECT_FALSE(save->isEnabled());

    const auto refusesSilently = [&](const std::function<void()>& change) {
        try {
            change();
            ADD_FAILURE() << "the change went through";
        } catch (const Abort& e) {
            EXPECT_TRUE(e.message().isEmpty());
        }
        EXPECT_FALSE(rows->isEditing());
    };
    refusesSilently([&] { rows->insert(); });
    refusesSilently([&] { rows->edit(); });
    refusesSilently([&] { rows->set(QStringLiteral("type"), QStringLiteral("X")); });
    refusesSilently([&] { rows->remove(); });

    // Through the grid and the navigator: nothing changes and no message comes up.
    const int typeColumn = grid->columnOfField(QStringLiteral("type"));
    EXPECT_FALSE(
        grid->dataModel()->setData(grid->dataModel()->index(0, typeColumn), QStringLiteral("X")));
    for (DataNavigator::Button b :
         {DataNavigator::Insert, DataNavigator::Edit, DataNavigator::Delete})
        navigator->click(b);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(), 1);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT type FROM al_logs")).toString(),
              QStringLiteral("T"));
}
