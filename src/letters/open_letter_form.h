#pragma once

#include "letters/letter_form.h"

class QMdiArea;

namespace letters
{

// The main window's letter action: asks the filter dialog for a condition and opens the
// letter form on it as a maximised MDI child (the open one when there is one). Returns the
// form, or nullptr when the user cancelled the filter.
TFrmSignification* openLetterForm(QMdiArea* area, db::Connection& a,
                                  const foundation::Session& session, const AccessCheck& access);

// Opens the letter form on one person's letters of the session's year and region (the
// filter dialog when the code is null); false when the person has none.
bool openLettersOfPerson(QMdiArea* area, db::Connection& a, const foundation::Session& session,
                         const AccessCheck& access, const QVariant& personCode);

// The main window's confirmed-letters print: asks the filter dialog for a condition and opens
// a new print list on it as a maximised MDI child; nullptr when the user cancelled the filter.
class TFrmPrintSigns* openPrintSigns(QMdiArea* area, db::Connection& a,
                                     const foundation::Session& session);

// The filter dialog of the whole run, created on first use under the given parent.
class TSelectSignFrm& selectSignForm(db::Connection& a, const foundation::Session& session,
                                     QWidget* parent);

} // namespace letters
