/*
 * Checks how a data form deals with access rights, against a test database. An InsertDB run must
 * store the form's data rights and secured buttons as units, and an ordinary run must show, hide
 * or lock controls by what the user's role holds. The fixture writes the role's rights straight
 * into the table, and each test then builds a small form over the log table and looks at its
 * controls after show().
 */
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/session.h"
#include "db/connection.h"
#include "gui_helpers.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "widgets/base_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace rztest;

namespace
{

// A data form with unit 40: two secured buttons (941, 942), a governed grid, a free grid and a
// navigator.
class LogsForm : public foundation::TBaseForm
{
public:
    LogsForm(db::Connection& a, const foundation::Session& s, const QStringList& args)
        : TBaseForm(a, s), rows(new DataSet(a, this)), freeRows(new DataSet(a, this))
    {
        // The base constructor has already run without these two values, so the base can act on
        // them only later; the tests look after show().
        Tag = 40;
        arguments = args;
        auto* layout = new QVBoxLayout(this);
        save = new QPushButton(QStringLiteral("ثبت"), this);
        foundation::setUnitTag(save, 941);
        print = new QToolButton(this);
        print->setText(QStringLiteral("چاپ"));
        foundation::setUnitTag(print, 942);
        plain = new QPushButton(QStringLiteral("بستن"), this);
        // Two data sets read the same table, so an insert started in one grid leaves the state of
        // the other untouched.
        rows->setTable(QStringLiteral("al_logs"));
        freeRows->setTable(QStringLiteral("al_logs"));
        rows->open();
        freeRows->open();
        grid = new DataGrid(this);
        grid->setDataSet(rows);
        // This tag puts the grid under the form's insert, edit and delete rights. The free grid
        // gets none and stays editable whatever the role holds.
        foundation::setUnitTag(grid, 1);
        freeGrid = new DataGrid(this);
        freeGrid->setDataSet(freeRows);
        navigator = new DataNavigator(this);
        navigator->setDataSet(rows);
        for (QWidget* w : {static_cast<QWidget*>(save), static_cast<QWidget*>(print),
                           static_cast<QWidget*>(plain), static_cast<QWidget*>(grid),
                           static_cast<QWidget*>(freeGrid), static_cast<QWidget*>(navigator)})
            layout->addWidget(w);
    }
    DataSet* rows;
    DataSet* freeRows;
    QPushButton* save;
    QToolButton* print;
    QPushButton* plain;
    DataGrid* grid;
    DataGrid* freeGrid;
    DataNavigator* navigator;
};

const QStringList kInsertDb = {QStringLiteral("prog"), QStringLiteral("InsertDB")};
const QStringList kPlainRun = {QStringLiteral("prog")};

} // namespace

class BaseFormTest : public DemoDbTest
{
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        // A return from the base set-up does not end this one, so a skip or failure there must be
        // checked before a() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i)
            a().exec(QStringLiteral("INSERT INTO al_logs (type) VALUES (?)"),
                     {QStringLiteral("T%1").arg(i)});
        user.UserId = rztest::demo::kClerk; // karbar1, demo role 1
        user.UserCode = QStringLiteral("karbar1");
    }
    int formUnits()
    {
        return a()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM al_units WHERE parent_id = 40"))
            .toInt();
    }
    void grant(int code, bool granted)
    {
        // The old row goes first, so that repeated calls for one unit change its right instead of
        // piling up rows.
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = 1 AND unit_id = ?"),
                 {code});
        a().exec(QStringLiteral(
                     "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, ?)"),
                 {code, granted ? 1 : 0});
    }
    int logCount() { return a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_logs")).toInt(); }

    foundation::Session user;
};
RZ_INSTANTIATE_DB_TEST(BaseFormTest);

TEST_P(BaseFormTest, InsertDbRegistersOnceAndClosesTheForm)
{
    {
        LogsForm form(a(), user, {QStringLiteral("prog"), QStringLiteral("insertdb")});
        form.show();
        EXPECT_EQ(formUnits(), 0) << "only the exact parameter registers";
    }
    LogsForm form(a(), user, kInsertDb);
    form.show();
    // Sorting by id lets the rows be compared by position: 540, 640 and 740 are the add, edit and
    // delete rights, while 941 and 942 are the tags set in LogsForm, named by the button texts.
    const db::Rows rows = a().query(QStringLiteral(
        "SELECT id, code, name, system_id FROM al_units WHERE parent_id = 40 ORDER BY id"));
    ASSERT_EQ(rows.size(), 5);
    const int ids[] = {540, 640, 740, 941, 942};
    const QString names[] = {QStringLiteral("افزودن"), QStringLiteral("ويرايش"),
                             QStringLiteral("حذف"), QStringLiteral("ثبت"), QStringLiteral("چاپ")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].integer(QStringLiteral("id")), ids[i]);
        EXPECT_EQ(rows[i].integer(QStringLiteral("code")), ids[i]);
        EXPECT_EQ(rows[i].text(QStringLiteral("name")), names[i]);
        EXPECT_EQ(rows[i].integer(QStringLiteral("system_id")), 4);
    }
    LogsForm again(a(), user, kInsertDb);
    again.show();
    EXPECT_EQ(formUnits(), 5) << "a second run inserts nothing";

    // The registration run closes the form when its timer ticks.
    form.Timer1->setInterval(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
    // The plain run gets the same 1 ms interval and then 50 ms in which a close on a tick would
    // show.
    LogsForm ordinary(a(), user, kPlainRun);
    ordinary.show();
    ordinary.Timer1->setInterval(1);
    QTest::qWait(50);
    EXPECT_TRUE(ordinary.isVisible());
}

TEST_P(BaseFormTest, RightsFollowTheFormUnits)
{
    for (const foundation::UnitRegistration& u : foundation::dataRightUnits(40))
        foundation::registerUnit(a(), u);
    foundation::registerUnit(a(), {40, 941, QStringLiteral("ثبت")});
    foundation::registerUnit(a(), {40, 942, QStringLiteral("چاپ")});
    // Unit 942 stays refused for the whole test, so the print button is hidden in all four cases
    // and shown only to the admin at the end.
    grant(941, true);
    grant(942, false);

    struct Case {
        bool insert, edit, remove;
    };
    // The third case tells two checks apart: insert is granted but edit is not, so the navigator
    // shows its insert button while the Insert key starts nothing in the read-only grid.
    const Case cases[] = {
        {true, true, true}, {false, true, false}, {true, false, true}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.insert << c.edit << c.remove);
        grant(540, c.insert);
        grant(640, c.edit);
        grant(740, c.remove);
        LogsForm form(a(), user, kPlainRun);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_FALSE(form.save->isHidden());
        EXPECT_TRUE(form.print->isHidden());
        EXPECT_FALSE(form.plain->isHidden()) << "a button without a unit is not secured";
        EXPECT_EQ(!form.navigator->button(DataNavigator::Insert)->isHidden(), c.insert);
        EXPECT_EQ(!form.navigator->button(DataNavigator::Edit)->isHidden(), c.edit);
        EXPECT_EQ(!form.navigator->button(DataNavigator::Delete)->isHidden(), c.remove);
        EXPECT_EQ(form.grid->dataModel()->isReadOnly(), !c.edit);

        form.grid->setFocus();
        form.grid->setCurrentIndex(form.grid->dataModel()->index(0, 1));
        QTest::keyClick(form.grid, Qt::Key_Insert);
        EXPECT_EQ(form.rows->state() == DataSetState::Insert, c.insert && c.edit);
        // Leaves any insert begun above, so that the delete below meets a stored row.
        form.rows->cancel();

        const int before = logCount();
        std::shared_ptr<SeenDialog> seen;
        // The answer, a "no", has to be arranged before the key press, because the modal dialog
        // holds up keyClick until it is closed.
        if (c.remove) seen = answerNextDialog(QStringLiteral("خير"));
        QTest::keyClick(form.grid, Qt::Key_Delete, Qt::ControlModifier);
        if (c.remove)
            EXPECT_TRUE(seen->shown) << "the delete is asked for";
        else
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // No row may go in either case: with the right the answer was no, and without it no
        // question came up.
        EXPECT_EQ(logCount(), before);

        // A grid without a unit keeps every right.
        EXPECT_FALSE(form.freeGrid->dataModel()->isReadOnly());
        form.freeGrid->setFocus();
        QTest::keyClick(form.freeGrid, Qt::Key_Insert);
        EXPECT_EQ(form.freeRows->state(), DataSetState::Insert);
        form.freeRows->cancel();
    }

    // The admin holds every unit.
    foundation::Session admin;
    // The last case left 640 and 740 refused, and 942 was never granted, so the visible buttons
    // and editable grid below can come only from this flag.
    admin.IsAdmin = true;
    LogsForm form(a(), admin, kPlainRun);
    form.show();
    EXPECT_FALSE(form.print->isHidden());
    EXPECT_FALSE(form.navigator->button(DataNavigator::Delete)->isHidden());
    EXPECT_FALSE(form.grid->dataModel()->isReadOnly());
}
