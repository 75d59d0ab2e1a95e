/*
 * Binds five command form names to factories that build the matching exchange window on demand, so
 * the main window's actions can open them.
 */
#include "shell/site_feature_commands.h"

#include "exchange/site/form_completion_form.h"
#include "exchange/site/haghtadris_form.h"
#include "exchange/site/surplus_forms.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

namespace shell
{

namespace
{

// Form must be a Q_OBJECT class whose constructor takes w.a, w.s and a parent. The window is
// captured by reference, so it must outlive each registered factory; a new form is made on every
// call and handed to the given parent.
template <class Form> FormFactory factory(Tadmin& w)
{
    return {
        &Form::staticMetaObject,
        [&w](const CommandDef&, QWidget* parent) -> QWidget* { return new Form(w.a, w.s, parent); },
        {}};
}

} // namespace

void registerSiteFeatureForms(MainActions& actions, Tadmin& w)
{
    actions.registerForm(QStringLiteral("TFrmStatus_Form600"),
                         factory<exchange::TFrmStatus_Form600>(w));
    actions.registerForm(QStringLiteral("TfrmReciveHaghTadris"),
                         factory<exchange::TfrmReciveHaghTadris>(w));
    actions.registerForm(QStringLiteral("TFrmSendSignifications_Surplus"),
                         factory<exchange::TFrmSendSignifications_Surplus>(w));
    actions.registerForm(QStringLiteral("TFrmReceiveSignifications_Surplus"),
                         factory<exchange::TFrmReceiveSignifications_Surplus>(w));
    actions.registerForm(QStringLiteral("TFrmGetLicenseFromWeb"),
                         factory<exchange::TFrmGetLicenseFromWeb>(w));
}

} // namespace shell
