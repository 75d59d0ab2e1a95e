#pragma once

// The letter wizard opened from the main window at 1366x768 by a session of the real login,
// and a template whose rows teach in one section with a unit of the region in that section.

#include "letters/sign_wizard_form.h"
#include "region_clerk.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "support/demo_session.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

namespace rztest
{

class SignWizardWindowTest : public RegionClerkTest
{
protected:
    using W = letters::TFrmSignificationWizard2;

    void TearDown() override
    {
        w.reset();
        RegionClerkTest::TearDown();
    }

    void openMain(const foundation::Session& s)
    {
        w = std::make_unique<shell::Tadmin>();
        w->askOnClose = false;
        w->a.open(database().settings());
        w->s = s;
        w->s.a = &w->a;
        w->actions()->applySession();
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w.get());
    }

    W* openWizard(const foundation::Session& s)
    {
        openMain(s);
        QAction* act = w->actions()->action(QStringLiteral("ActSignWizard"));
        EXPECT_TRUE(act->isEnabled());
        act->trigger();
        for (QMdiSubWindow* sub : w->mdiArea()->subWindowList())
            if (auto* f = qobject_cast<W*>(sub->widget())) return f;
        return nullptr;
    }

    struct OneSection {
        QVariant templateId;
        QVariant unit;
    };
    // The first template whose rows teach in one section, and the region's first active unit of
    // that section that is not split or closed in the demo's year.
    OneSection oneSectionTemplate(int region = 1301)
    {
        OneSection out;
        out.templateId = a().scalar(QStringLiteral(
            "SELECT MIN(t.template_id) FROM b_sign_template_details t LEFT JOIN al_train_fields "
            "f ON f.id = t.train_field_id GROUP BY t.template_id HAVING COUNT(DISTINCT "
            "f.section_id) = 1 ORDER BY 1 LIMIT 1"));
        out.unit = a().scalar(
            QStringLiteral(
                "SELECT MIN(o.id) FROM b_orgs o WHERE o.region_id = ? AND o.active = 1 AND "
                "COALESCE(o.tajzie, 0) = 0 AND COALESCE(o.destroy_types_id, 1000) > ? AND "
                "o.section_id = (SELECT MIN(f.section_id) FROM b_sign_template_details t "
                "INNER JOIN al_train_fields f ON f.id = t.train_field_id WHERE t.template_id = ?)"),
            {region, demo::kYear, out.templateId});
        return out;
    }

    std::unique_ptr<shell::Tadmin> w;
};

} // namespace rztest
