#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

// The code lists a wizard row names its codes from.
enum class WizardList { Posts, Fields, HourTypes, PayStates, PersoneliStates, TovraStates };
// The list's table.
QString wizardListTable(WizardList list);
// The name of a code in its list; empty for an empty or unknown code.
QString wizardCodeName(db::Connection& a, WizardList list, const QVariant& code);

// One row of the letter being issued, taken from a template row and adjusted by the user.
// Codes are null when empty.
struct WizardRow {
    qint64 templateRowId = 0;
    QVariant postId;
    QString postName;
    QVariant trainFieldId;
    QString trainFieldName;
    QVariant hoursTypeId;
    QString hoursTypeName;
    QVariant hours;
    QDate startDate;
    QDate endDate;
    QVariant statusInHokm;
    QString employeeStatusName;
    QVariant statusInPersoneli;
    QString personeliStatusName;
    QVariant statusInTovra;
    QString tovraStatusName;
    QVariant trainGroupId; // set by the checks
};

// Sets one of the row's codes with its name from the list (null for an empty code).
void setWizardCode(db::Connection& a, WizardRow& row, WizardList list, const QVariant& code);

// The rows of a template for the school year: the template's codes with their names, and the
// school year's first and last day (from its number) as the period.
QList<WizardRow> templateRows(db::Connection& a, const QVariant& templateId,
                              const QVariant& yearId);

// The teaching fields a post may take: those of its group, or all when it has none.
QString teachingFieldsSql(int postGroup);

// Who and where the letter is for.
struct WizardHeader {
    QVariant yearId;
    QVariant regionId;
    QVariant orgId;
    QVariant personnelId;
    QString letterNo;
    QDate letterDate; // invalid: none
};

// The first missing pick, as its message; empty when all are there.
QString checkWizardHeader(const WizardHeader& header, int rowCount);

struct WizardRowError {
    int rowNum = 0; // 1-based position in the grid
    QString message;
};

// Checks every row in order and lists every failed test with its row's position; fills each
// row's teaching group. A post or field whose group is 0 has no group.
QList<WizardRowError> checkWizardRows(db::Connection& a, const WizardHeader& header,
                                      QList<WizardRow>& rows);

// The region the session issues letters for: 0 (every region) for the admin, a user of no
// region or of the whole province, and a holder of the all-regions unit; otherwise its own.
int wizardRegionFor(db::Connection& a, const foundation::Session& s);

struct WizardSaved {
    qint64 headerId = 0;
    bool newHeader = true;
    QList<qint64> rowIds;
    // The rule check's errors of each row; when there are any, nothing was written.
    QList<WizardRowError> ruleErrors;
};

// Issues the letter in one transaction: the person's header of the year and region (a new
// one when there is none; an existing one takes the rows and loses its confirmation), the
// rows, their change-log entries and the header's summary. Each row goes through the letter
// form's rule check (when it is on) as it is added; a row that fails it leaves nothing
// written. Every value is bound; an empty letter number or date is stored as null. Throws
// Abort, before anything is written, for a region the session may not write or a unit or
// person of another region; db::DbError after the rollback.
WizardSaved saveWizardLetter(db::Connection& a, const foundation::Session& session,
                             const WizardHeader& header, const QList<WizardRow>& rows);

} // namespace letters
