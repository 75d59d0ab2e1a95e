/*
 * Registers three need forms under their class names, each with its meta-object and a factory that
 * builds the form from w.a, w.s and the given parent. The factories run later than this function
 * and hold the main window by reference, so it must outlive them.
 */
#include "shell/need_side_commands.h"

#include "need/balance_report_form.h"
#include "need/optional_needs_form.h"
#include "need/outsource_form.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"

namespace shell
{

void registerNeedSideForms(MainActions& actions, Tadmin& w)
{
    // The third entry stays empty here and below: these forms get no extra step of their own
    // beyond being constructed.
    actions.registerForm(QStringLiteral("TfrmOutSource"),
                         {&need::TfrmOutSource::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TfrmOutSource(w.a, w.s, parent);
                          },
                          {}});
    actions.registerForm(QStringLiteral("TParvareshiMoavenToMorabi"),
                         {&need::TParvareshiMoavenToMorabi::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TParvareshiMoavenToMorabi(w.a, w.s, parent);
                          },
                          {}});
    // The same three names are registered by registerNeedForms as well, so a constructor change
    // has to be followed in both places.
    actions.registerForm(QStringLiteral("TFrmBalanceRep"),
                         {&need::TFrmBalanceRep::staticMetaObject,
                          [&w](const CommandDef&, QWidget* parent) -> QWidget* {
                              return new need::TFrmBalanceRep(w.a, w.s, parent);
                          },
                          {}});
}

} // namespace shell
