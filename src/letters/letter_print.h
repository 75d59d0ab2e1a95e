#pragma once

#include "letters/letter_sheet.h"

namespace foundation
{
struct Session;
}

namespace letters
{

// The letter form's print of one letter: a confirmed letter with its signer, one sheet per
// copy; an unconfirmed one as a single draft without a signer.
struct LetterFormPrint {
    QList<LetterSheet> sheets;
    bool confirmed = false;
};
LetterFormPrint letterFormSheets(db::Connection& a, const foundation::Session& session,
                                 qint64 headerId);

// A confirmed letter that was printed: status 1.
void markLetterPrinted(db::Connection& a, qint64 headerId);

// The ticked letters of the confirmed-letters list, each padded to `minimumLines` rows, in the
// list's order.
QList<LetterSheet> confirmedLetterSheets(db::Connection& a, const foundation::Session& session,
                                         const QList<qint64>& headerIds, int minimumLines,
                                         const QString& sortField = {}, bool descending = false);

// Next year's organised letters: no signer, the fixed copy text, at least four row lines.
QList<LetterSheet> nextYearLetterSheets(db::Connection& a, const foundation::Session& session,
                                        const QList<qint64>& headerIds);

} // namespace letters
