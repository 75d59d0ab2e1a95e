#include "core/data_set.h"
#include "letters/modal_replies.h"
#include "need/chart_row_panel.h"
#include "need/diagram/diagram.h"
#include "need/diagram/graph_nodes.h"
#include "need/need_entry_form.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace rztest;

namespace
{

class NeedCommandsTest : public DemoDbTest
{
protected:
    std::unique_ptr<shell::Tadmin> adminWindow()
    {
        auto w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        w->s.YearId = 6;
        w->s.YearNumber = 1405;
        w->s.RegionId = 1301;
        w->s.UserId = 1;
        w->s.UserCode = QStringLiteral("admin");
        w->s.IsAdmin = true;
        w->actions()->applySession();
        return w;
    }
    template <class Form> Form* opened(shell::Tadmin& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
        return nullptr;
    }
};

TEST_P(NeedCommandsTest, TheAdminOpensTheEntryWindowAndBothFormsWithRows)
{
    auto w = adminWindow();
    w->resize(1500, 900);
    w->show();
    QAction* act = w->actions()->action(QStringLiteral("ActRecSignByOrg"));
    ASSERT_TRUE(act->isEnabled());
    act->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->dateText(), QStringLiteral("1405/07/01"));
    const qint64 unit = w->a.scalar(QStringLiteral(
        "SELECT MIN(org_id) FROM b_need WHERE region_id = 1301 AND post_id IS NOT NULL")).toLongLong();
    ASSERT_GT(unit, 0);
    entry->cmbOrg()->setKeyValue(unit);
    entry->grab().save(QStringLiteral("/tmp/need1_main_entry.png"));

    ModalReplies replies(w->a);
    entry->BtnOkClick();
    auto* min = opened<need::TFrmRecSignOrgMin>(*w);
    ASSERT_NE(min, nullptr);
    EXPECT_GE(min->ads()->recordCount(), 5);
    w->grab().save(QStringLiteral("/tmp/need1_main_min.png"));

    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    EXPECT_GE(teaching->groups()->recordCount(), 1);
    EXPECT_GT(w->a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_balance WHERE region_id = 1301")).toInt(), 0);
    w->grab().save(QStringLiteral("/tmp/need1_main_teaching.png"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
}

TEST_P(NeedCommandsTest, TheAdminSeesBothChartsAndTheRowPanel)
{
    auto w = adminWindow();
    w->resize(1500, 1000);
    w->show();
    // The office posts of the demo's secondary schools as a tree of their class.
    const qint64 unit = w->a.scalar(QStringLiteral(
        "SELECT MIN(n.org_id) FROM b_need n INNER JOIN b_orgs o ON o.id = n.org_id WHERE "
        "n.region_id = 1301 AND n.post_id IS NOT NULL AND o.section_id <> 1")).toLongLong();
    ASSERT_GT(unit, 0);
    w->a.exec(QStringLiteral("INSERT INTO al_train_groups_chart (classifies_id, child_traingroupsid, "
                             "parent_traingroupsid) VALUES (2, 53, -1), (2, 83, 53), (2, 87, 53), (2, 6, 83)"));
    w->actions()->action(QStringLiteral("ActRecSignByOrg"))->trigger();
    auto* entry = opened<need::TFrmSignByOrgLimit>(*w);
    ASSERT_NE(entry, nullptr);
    entry->cmbOrg()->setKeyValue(unit);
    ModalReplies replies(w->a);
    entry->BtnOkClick();
    auto* min = opened<need::TFrmRecSignOrgMin>(*w);
    ASSERT_NE(min, nullptr);
    min->parentWidget()->showMaximized();
    min->pages()->setCurrentIndex(1);
    EXPECT_EQ(min->Diagram()->ObjectCount(&diagram::TRoundRectangularNode::staticClass()),
              min->ads()->recordCount());
    QTest::qWait(30);
    w->grab().save(QStringLiteral("/tmp/chart55_main_min_chart.png"));
    for (diagram::TGraphObject* o : min->Diagram()->ObjectList.items())
        if (!o->IsLink()) {
            min->DiagramObjectDblClick(o);
            break;
        }
    EXPECT_TRUE(min->panel()->isVisible());
    QTest::qWait(30);
    w->grab().save(QStringLiteral("/tmp/chart55_main_min_panel.png"));
    min->panel()->BitBtn2Click();

    entry->teachingPosts()->setChecked(true);
    entry->BtnOkClick();
    auto* teaching = opened<need::TFrmRecSignOrgNonMin>(*w);
    ASSERT_NE(teaching, nullptr);
    teaching->parentWidget()->showMaximized();
    teaching->pages()->setCurrentIndex(1);
    QTest::qWait(30);
    w->grab().save(QStringLiteral("/tmp/chart55_main_teaching_chart.png"));
    EXPECT_TRUE(replies.seen.isEmpty()) << replies.texts().join(u'\n').toStdString();
}

} // namespace

RZ_INSTANTIATE_DB_TEST(NeedCommandsTest);
