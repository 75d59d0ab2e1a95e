#pragma once

// Completion ticks of the statistical forms of the region's units at the site: which forms of
// the period apply to which units, which are ticked at the site, and the send of the ticks.
// The window is form_completion_form.h. Works on two temporary tables of the session
// connection, temp_form and temp_b_org_form_completed.

#include "db/rows.h"
#include "exchange/site/sync_class.h"

#include <QList>
#include <QString>
#include <functional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

class TWebConnectionEx;

using CompletionStep = std::function<void(int position, int maximum)>;

// Drops and makes again the two temporary tables (errors ignored).
void createCompletionTables(db::Connection& a);
// The region's alive, undivided units other than types 24 and 35.
void fillCompletionUnits(db::Connection& a, int regionId, int yearId);
// The forms of the period each unit must fill (an empty condition: every unit); units with no
// form leave the list. A condition that does not run counts as not applying.
// Each condition is read by the typed conditions' grammar and kept to the region (0: every
// region).
void buildCompletionForms(db::Connection& a, int statisticId, int yearId, int regionId,
                          const CompletionStep& step = {});
// st_transfer, org_id, org_name by st_transfer, highest first.
db::Rows completionUnits(db::Connection& a);
// form_id, code, name, completed, org_id of the unit's forms.
db::Rows completionForms(db::Connection& a, qint64 orgId);

struct CompletionReview {
    bool ok = false;
    QString error;          // the message shown when the site could not be read
    bool formsLeft = false; // a form is left to tick: the send is possible
};
// Reads the site's ticks of the region, year and period, marks them, marks the units all of
// whose forms are ticked and sets CompletedFormsOK.
CompletionReview reviewCompletion(db::Connection& a, TWebConnectionEx& site,
                                  const foundation::Session& s, const CompletionStep& step = {});
// A region's session keeps the value per region (al_parameter_details); only a session that
// reaches every region sets the installation's.
void setCompletedFormsOK(db::Connection& a, const foundation::Session& s, int value);

// Ticks every form of the chosen units that are not yet complete: b_org_form_completed takes
// the region's ticks (the chosen units' forms and those the site held already) in one local
// transaction, then goes to the site in place of its rows of the region, year and period.
// Returns false with the error text when the copy failed.
bool sendCompletion(db::Connection& a, const foundation::Session& s, const QList<qint64>& units,
                    QString* error);
// The copy of that send: the ticks of the units this office holds (no log set).
TransferRequest completionSendRequest(const foundation::Session& s, const QList<qint64>& units);

} // namespace exchange
