#include "core/data_set.h"
#include "orgs/form600.h"
#include "orgs/org_form.h"
#include "server/orgs/form_views.h"
#include "shell/session_start.h"
#include "support/main_window_fixture.h"
#include "support/modal_answers.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/window_fit.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"
#include "widgets/lookup_combo.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace rztest;

namespace
{

// The units register opened from the main window at 1366x768, its side bar and ribbon shown.
class UnitRegisterWindowTest : public FreshMainWindowTest
{
protected:
    void TearDown() override
    {
        w.reset();
        FreshMainWindowTest::TearDown();
    }

    orgs::TOrgForm* openRegister(const std::function<void(foundation::Session&)>& more = {})
    {
        w = shownMainWindow(DemoUser::Admin, more);
        auto* form = openedBy<orgs::TOrgForm>(*w, QStringLiteral("ActOrgs"));
        QTest::qWait(30);
        return form;
    }
    QMdiSubWindow* sub() const { return w->mdiArea()->activeSubWindow(); }
    void shot(const QString& name)
    {
        w->grab().save(shotsDir() + QStringLiteral("unit_register_%1.png").arg(name));
    }
    // The list's row of the unit.
    static QTreeWidgetItem* itemOf(QTreeWidget* tree, qint64 id)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toLongLong() == id) return *it;
        return nullptr;
    }
    // Opens the unit's main page as a user does: a double click on its row in the list.
    void openUnit(orgs::TOrgForm* form, qint64 id)
    {
        QTreeWidgetItem* item = itemOf(form->listTree, id);
        ASSERT_NE(item, nullptr) << id;
        form->listTree->scrollToItem(item);
        const QPoint at = form->listTree->visualItemRect(item).center();
        QTest::mouseClick(form->listTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form->listTree->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(30);
        ASSERT_EQ(form->MasterPage->currentIndex(), int(orgs::TOrgForm::MainPage));
        ASSERT_EQ(form->reg().orgs().value("id").toLongLong(), id);
    }
    // The scroll area of the register's current page.
    static QScrollArea* pageArea(orgs::TOrgForm* form)
    {
        return qobject_cast<QScrollArea*>(form->MasterPage->currentWidget());
    }
    qint64 unitOf(const char* condition)
    {
        return a()
            .scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301 AND "
                                   "active = 1 AND ") +
                    QLatin1String(condition))
            .toLongLong();
    }

    std::unique_ptr<shell::Tadmin> w;
};
RZ_INSTANTIATE_DB_TEST(UnitRegisterWindowTest);

} // namespace

// The list page gives the list the height the page has beyond the three rows of the plain
// grid under it: the list shows at least six of its rows, and the page itself needs no scrolling.
TEST_P(UnitRegisterWindowTest, ListShowsTheRowsThatFit)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    shot(QStringLiteral("list"));
    QTreeWidget* tree = form->listTree;
    const QRect seen = shownPart(tree->viewport(), seenIn(sub()));
    int rows = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++rows;
    ASSERT_GE(rows, 10);
    const int rowHeight = tree->visualItemRect(tree->topLevelItem(0)).height();
    EXPECT_GE(seen.height(), 6 * rowHeight)
        << "list " << tree->height() << " high, seen " << seen.height() << ", rows " << rows;
    EXPECT_EQ(form->plainGrid->height(), form->plainGrid->minimumHeight());
    QScrollArea* area = pageArea(form);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    const QStringList problems = pageFitProblems(sub(), QString());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

// On the main description every edit and picker stands inside the page across, so the
// computers, the postal code and the phone numbers show without scrolling sideways.
TEST_P(UnitRegisterWindowTest, MainPageControlsStandInsideThePageAcross)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    const qint64 unit = unitOf("postal_code IS NOT NULL");
    ASSERT_GT(unit, 0);
    openUnit(form, unit);
    shot(QStringLiteral("main_page"));
    QScrollArea* area = pageArea(form);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    QStringList outside;
    for (QWidget* c : area->widget()->findChildren<QWidget*>()) {
        if (!c->isVisible() || !isControl(c) || qobject_cast<QAbstractItemView*>(c->parentWidget()))
            continue;
        if (qobject_cast<QScrollBar*>(c) || qobject_cast<QHeaderView*>(c)) continue;
        const QRect across(c->mapTo(area->viewport(), QPoint(0, 0)), c->size());
        if (across.left() < 0 || across.right() > area->viewport()->width() - 1)
            outside << describe(c) + QStringLiteral(" at %1..%2 of %3")
                                         .arg(across.left())
                                         .arg(across.right())
                                         .arg(area->viewport()->width());
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    for (const char* field : {"postal_code", "phone"}) {
        auto* e = qobject_cast<QLineEdit*>(form->control(QLatin1String(field)));
        ASSERT_NE(e, nullptr) << field;
        EXPECT_EQ(e->text(), form->reg().orgs().value(QLatin1String(field)).toString()) << field;
        EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(e->text())) << field;
    }
}

// Showing a unit's main page changes nothing: the unit stays in browse state, its save and
// cancel buttons are off and no year row is begun.
TEST_P(UnitRegisterWindowTest, MainPageOpensInBrowseState)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    const qint64 unit = unitOf("1 = 1");
    openUnit(form, unit);
    EXPECT_EQ(form->reg().orgs().state(), DataSetState::Browse);
    EXPECT_FALSE(form->reg().yearProperties().isEditing());
    EXPECT_FALSE(form->navigator->button(DataNavigator::Post)->isEnabled());
    EXPECT_FALSE(form->navigator->button(DataNavigator::Cancel)->isEnabled());
    EXPECT_TRUE(form->navigator->button(DataNavigator::Edit)->isEnabled());
    // a change of the computers still begins the edit, and the save writes the year's row
    QTest::mouseClick(form->computers, Qt::LeftButton);
    QTest::keyClick(form->computers, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->computers, QStringLiteral("7"));
    EXPECT_EQ(form->reg().orgs().state(), DataSetState::Edit);
    ModalAnswers answers(a());
    QTest::mouseClick(form->navigator->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT c_computers FROM b_org_properties_history WHERE "
                                        "org_id = ? AND year_id = ?"),
                         {unit, demo::kYear})
                  .toInt(),
              7);
}

// A new annex row is begun where the user is: the page keeps its place, the code typed next
// goes into the new row's code cell, and Enter and the save button keep the annex.
TEST_P(UnitRegisterWindowTest, InsertedAnnexKeepsThePlaceAndTakesTheTypedCode)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    const qint64 parent =
        a().scalar(QStringLiteral("SELECT MIN(p.org_id) FROM b_org_appends p JOIN b_orgs o "
                                  "ON o.id = p.org_id WHERE o.region_id = 1301 AND "
                                  "o.status_id = 3 AND COALESCE(o.org_types_id, 0) <> 35"))
            .toLongLong();
    const qint64 annex =
        a().scalar(QStringLiteral("SELECT MIN(id) FROM b_orgs WHERE region_id = 1301 AND "
                                  "status_id = 2 AND destroy_types_id IS NULL AND id NOT IN "
                                  "(SELECT id FROM b_org_appends)"))
            .toLongLong();
    ASSERT_GT(parent, 0);
    ASSERT_GT(annex, 0);
    openUnit(form, parent);
    QScrollArea* area = pageArea(form);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(form->appendsBox->isVisible());
    area->ensureWidgetVisible(form->appendsNavigator, 0, 0);
    QTest::qWait(20);
    const int place = area->verticalScrollBar()->value();
    ASSERT_GT(place, 0);
    QToolButton* insert = form->appendsNavigator->button(DataNavigator::Insert);
    QTest::mouseClick(insert, Qt::LeftButton);
    QTest::qWait(30);
    shot(QStringLiteral("annex_inserted"));
    EXPECT_EQ(area->verticalScrollBar()->value(), place);
    DataSet& appends = form->reg().appends();
    ASSERT_EQ(appends.state(), DataSetState::Insert);
    DataGrid* grid = form->appendsGrid;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && (focus == grid || grid->isAncestorOf(focus)))
        << (focus ? describe(focus).toStdString() : "no focus");
    // the new row's code cell is current and in view
    ASSERT_EQ(grid->currentIndex().column(), grid->columnOfField(QStringLiteral("id")));
    const QRect cell = grid->visualRect(grid->currentIndex());
    const QRect inPage(grid->viewport()->mapTo(area->viewport(), cell.topLeft()), cell.size());
    EXPECT_TRUE(area->viewport()->rect().contains(inPage));
    for (const QChar digit : QString::number(annex))
        QTest::keyClick(QApplication::focusWidget(), digit.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(area->verticalScrollBar()->value(), place);
    ModalAnswers answers(a());
    if (appends.isEditing())
        QTest::mouseClick(form->appendsNavigator->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_appends WHERE id = ? AND "
                                        "org_id = ?"),
                         {annex, parent})
                  .toInt(),
              1)
        << answers.texts().join(u'\n').toStdString();
}

// Each "..." button the register shows answers: a click opens the search over its list, and a
// picker whose value cannot be changed here shows no button.
TEST_P(UnitRegisterWindowTest, EverySearchButtonShownOpensTheSearch)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    openUnit(form, unitOf("1 = 1"));
    QStringList silent;
    int answered = 0;
    for (int page : {int(orgs::TOrgForm::MainPage), int(orgs::TOrgForm::MorePage),
                     int(orgs::TOrgForm::DivisionPage)}) {
        form->MasterPage->setCurrentIndex(page);
        QTest::qWait(20);
        for (auto* combo : form->findChildren<TFarsiADODBLookupComboBox*>()) {
            if (!combo->isVisible()) continue;
            QToolButton* search = combo->searchButton();
            if (!search->isVisible()) {
                EXPECT_FALSE(combo->CanChangeValue()) << describe(combo).toStdString();
                continue;
            }
            ModalAnswers answers(a());
            if (auto* area = pageArea(form)) area->ensureWidgetVisible(combo);
            QTest::mouseClick(search, Qt::LeftButton);
            QTest::qWait(10);
            if (answers.seen.isEmpty())
                silent << describe(combo);
            else
                ++answered;
        }
    }
    EXPECT_TRUE(silent.isEmpty()) << silent.join(u'\n').toStdString();
    EXPECT_GT(answered, 5);
    // the unit's code fields cannot be changed here: their pickers show no button
    auto* section = qobject_cast<TFarsiADODBLookupComboBox*>(form->control("section_id"));
    ASSERT_NE(section, nullptr);
    form->MasterPage->setCurrentIndex(orgs::TOrgForm::MainPage);
    EXPECT_FALSE(section->searchButton()->isVisible());
    // F11 in an answering picker opens the same search, also after a click opened its list
    auto* state = qobject_cast<TFarsiADODBLookupComboBox*>(form->control("shift_id"));
    ASSERT_NE(state, nullptr);
    for (const bool clicked : {false, true}) {
        SCOPED_TRACE(clicked ? "clicked open" : "focused");
        ModalAnswers pick(a());
        state->setFocus();
        if (clicked) {
            QRect text = state->rect();
            text.setLeft(state->searchButton()->geometry().right() + 1);
            QTest::mouseClick(state, Qt::LeftButton, {}, text.center());
            QTest::qWait(20);
            ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        }
        QTest::keyClick(clicked ? keyTarget() : state, Qt::Key_F11);
        QTest::qWait(20);
        EXPECT_EQ(pick.seen.size(), 1);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// The navigator walks the units the list shows: its "n از m" counts as many units as the
// list's count, for the active units and for all of them.
TEST_P(UnitRegisterWindowTest, NavigatorCountsTheUnitsOfTheList)
{
    auto* form = openRegister();
    ASSERT_NE(form, nullptr);
    const auto counted = [&] {
        const QString text = form->navigator->recordText();
        return text.section(QStringLiteral(" از "), 1).toInt();
    };
    const auto listed = [&] { return form->listCount->text().section(u':', 1).trimmed().toInt(); };
    EXPECT_EQ(listed(), a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_orgs WHERE region_id = "
                                                  "1301 AND active = 1 AND COALESCE("
                                                  "destroy_types_id, 1000) > 6 AND "
                                                  "COALESCE(tajzie, 0) = 0"))
                            .toInt());
    EXPECT_EQ(counted(), listed()) << form->navigator->recordText().toStdString();
    QTest::mouseClick(form->rbAll, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_GT(listed(), 0);
    EXPECT_EQ(counted(), listed()) << form->navigator->recordText().toStdString();
}

// The statistical form entry opened from the unit's forms page: a value typed into a cell of the
// form's grid and saved with the navigator is the one posted; when two of the form's rules refuse
// it, one message names each rule on a line of its own, without the markup or the words the
// database adds, no row is written and the typed value stays.
TEST_P(UnitRegisterWindowTest, FormRulesRefusalShowsEachRuleOnItsOwnLine)
{
    for (const auto& [id, text, sql] :
         {std::tuple{7, u"تعداد كلاس زياد است", "inserted.class_count > 50"},
          std::tuple{8, u"تعداد كلاس بيش از چهل است", "inserted.class_count > 40"}})
        a().exec(QStringLiteral("INSERT INTO b_org_detail_errors (id, b_org_detail_forms_id, "
                                "err_text, err_sql) VALUES (?, 1, ?, ?)"),
                 {id, QString::fromUtf16(text), QLatin1String(sql)});
    server::BuildFormTrigger(a());
    const qint64 unit = unitOf("COALESCE(tajzie, 0) = 0 AND destroy_types_id IS NULL");
    a().exec(QStringLiteral("UPDATE b_orgs SET sex_id = 3 WHERE id = ?"), {unit});
    a().exec(QStringLiteral("DELETE FROM b_org_details WHERE org_id = ?"), {unit});
    // the year and statistics period the login reads
    auto* form =
        openRegister([this](foundation::Session& s) { shell::readSessionParameters(a(), s); });
    ASSERT_NE(form, nullptr);
    // digits typed stay Latin digits
    w->setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    openUnit(form, unit);
    QTabBar* tabs = form->MasterPage->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(orgs::TOrgForm::FormsPage).center());
    QTest::qWait(20);
    ASSERT_EQ(form->MasterPage->currentIndex(), int(orgs::TOrgForm::FormsPage));
    int row = -1;
    for (int r = 0; r < form->list600->rowCount(); ++r)
        if (form->list600->item(r, 0) && form->list600->item(r, 0)->data(Qt::UserRole).toInt() == 1)
            row = r;
    ASSERT_GE(row, 0);
    QTest::mouseClick(form->list600->viewport(), Qt::LeftButton, {},
                      form->list600->visualRect(form->list600->model()->index(row, 1)).center());

    QStringList fit;
    QList<ModalAnswers::Seen> seen;
    int written = -1;
    QVariant kept;
    onModal<orgs::TForm600>([&](orgs::TForm600* entry) {
        fit = windowFitProblems(entry, QSize(1366, 768));
        DataGrid* grid = entry->PlainGrid;
        QTest::mouseClick(entry->PlainNavigator->button(DataNavigator::Insert), Qt::LeftButton);
        const QModelIndex cell = grid->model()->index(
            grid->currentIndex().row(), grid->columnOfField(QStringLiteral("class_count")));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::keyClick(grid, Qt::Key_F2);
        // as a user does: types once the cell's editor stands open
        QTRY_VERIFY(grid->isAncestorOf(QApplication::focusWidget()) &&
                    QApplication::focusWidget() != grid);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("60"));
        {
            ModalAnswers answers(w->a);
            answers.leave = entry;
            answers.whileOpen = [] {
                QApplication::activeModalWidget()->grab().save(
                    shotsDir() + QStringLiteral("form_rules_message.png"));
            };
            QTest::mouseClick(entry->PlainNavigator->button(DataNavigator::Post), Qt::LeftButton);
            seen = answers.seen;
        }
        kept = grid->dataSet()->value(QStringLiteral("class_count"));
        entry->grab().save(shotsDir() + QStringLiteral("form_rules_refused.png"));
        written = a().scalar(QStringLiteral("SELECT COUNT(*) FROM b_org_details WHERE org_id = ?"),
                             {unit})
                      .toInt();
        QTest::mouseClick(entry->PlainNavigator->button(DataNavigator::Cancel), Qt::LeftButton);
        QTest::mouseClick(entry->BtnExit, Qt::LeftButton);
    });
    QTest::mouseClick(form->btnOpenForm, Qt::LeftButton);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(fit.isEmpty()) << fit.join(u'\n').toStdString();
    ASSERT_EQ(seen.size(), 1);
    const QString shown = seen[0].labels.join(u'\n');
    EXPECT_FALSE(shown.contains(QStringLiteral("<br"), Qt::CaseInsensitive)) << shown.toStdString();
    // the rules' own texts, the last rule first, and no word of the database's own
    EXPECT_EQ(shown.split(u'\n'),
              (QStringList{QStringLiteral("خطا : خطاي 8 = تعداد كلاس بيش از چهل است"),
                           QStringLiteral("خطاي 7 = تعداد كلاس زياد است")}));
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << shown.toStdString();
    EXPECT_EQ(written, 0);
    EXPECT_EQ(kept.toInt(), 60);
}
