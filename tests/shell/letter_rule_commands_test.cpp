#include "core/abort.h"
#include "core/access.h"
#include "core/data_set.h"
#include "letters/sign_rule_form.h"
#include "letters/sign_templates_form.h"
#include "letters/sign_wizard_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "widgets/data_navigator.h"
#include "widgets/lookup_combo.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

using namespace rztest;

namespace
{

class LetterRuleCommandsTest : public DemoDbTest
{
protected:
    std::unique_ptr<shell::Tadmin> window(bool admin)
    {
        auto w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        w->s.YearId = 6;
        w->s.RegionId = 1301;
        w->s.UserId = admin ? 1 : 3;
        w->s.UserCode = admin ? QStringLiteral("admin") : QStringLiteral("karbar1");
        w->s.IsAdmin = admin;
        w->actions()->applySession();
        return w;
    }
    void grant(int code)
    {
        foundation::registerUnit(a(), {0, code, QStringLiteral("حق دسترسي %1").arg(code)});
        a().exec(QStringLiteral("DELETE FROM al_rolesunits WHERE role_id = 1 AND unit_id = ?"),
                 {code});
        a().exec(QStringLiteral(
                     "INSERT INTO al_rolesunits (role_id, unit_id, hasaccess) VALUES (1, ?, 1)"),
                 {code});
    }
    template <class Form> Form* opened(shell::Tadmin& w)
    {
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<Form*>(sub->widget())) return f;
        return nullptr;
    }
};

TEST_P(LetterRuleCommandsTest, TheRuleEditorsOpenOnceAndOnlyTheAdminMayChangeRules)
{
    for (int unit : {102, 103, 111, 112, 113, 142, 143, 144})
        grant(unit);
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        auto w = window(admin);
        for (const char* name : {"ActSignSqlRules", "ActSignsHoursMgmt"}) {
            QAction* act = w->actions()->action(QLatin1String(name));
            ASSERT_TRUE(act->isEnabled());
            ASSERT_TRUE(act->isVisible());
            act->trigger();
            act->trigger(); // the open editor comes forward again
        }
        ASSERT_EQ(w->mdiArea()->subWindowList().size(), 2);
        for (letters::SignRuleEditor* f :
             {static_cast<letters::SignRuleEditor*>(opened<letters::TFrmSignSqlRuleMgmt>(*w)),
              static_cast<letters::SignRuleEditor*>(opened<letters::TFrmSignHoursMgmt>(*w))}) {
            ASSERT_NE(f, nullptr);
            DataSet& rules = f->sets().rules();
            EXPECT_TRUE(rules.isActive());
            EXPECT_EQ(f->pane(letters::SignRuleSets::Row).formula->isEnabled(), admin);
            if (admin) {
                rules.insert();
                rules.cancel();
            } else {
                EXPECT_THROW(rules.insert(), Abort);
            }
        }
    }
}

TEST_P(LetterRuleCommandsTest, TemplatesAndTheWizardOpenFromTheirActions)
{
    auto w = window(true);
    w->actions()->action(QStringLiteral("ActSignTemplates"))->trigger();
    auto* templates = opened<letters::TSignTemlates>(*w);
    ASSERT_NE(templates, nullptr);
    EXPECT_TRUE(templates->sets().templates().isActive());
    w->actions()->action(QStringLiteral("ActSignWizard"))->trigger();
    auto* wizard = opened<letters::TFrmSignificationWizard2>(*w);
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->picker(letters::TFrmSignificationWizard2::Region)->KeyValue().toInt(), 1301);
}

} // namespace

RZ_INSTANTIATE_DB_TEST(LetterRuleCommandsTest);
