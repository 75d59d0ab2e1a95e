/*
 * Fills a SheetRequest for three kinds of letter printout and passes it to loadLetterSheets, which
 * returns the sheets. requestFor sets the kind, the letter ids and the session's region; the
 * public loaders then add their own signer, version, line count or sort settings. Marking a letter
 * as printed is a separate step left to the caller.
 */
#include "letters/letter_print.h"

#include "core/session.h"
#include "db/connection.h"

namespace letters
{

namespace
{
SheetRequest requestFor(const foundation::Session& session, SheetKind kind,
                        const QList<qint64>& ids)
{
    SheetRequest r;
    r.kind = kind;
    r.headerIds = ids;
    r.regionId = session.RegionId;
    r.regionName = session.RegionName;
    return r;
}
} // namespace

LetterFormPrint letterFormSheets(db::Connection& a, const foundation::Session& session,
                                 qint64 headerId)
{
    LetterFormPrint out;
    const db::Rows head = a.query(
        QStringLiteral("SELECT isconfirmed FROM b_significations_head WHERE id = ?"), {headerId});
    // An unknown id gives no sheets and leaves confirmed false.
    if (head.isEmpty()) return out;
    // A null isconfirmed reads as 0, so such a letter prints as a draft.
    out.confirmed = head.first().toInt() == 1;
    SheetRequest r = requestFor(session, SheetKind::LetterForm, {headerId});
    r.withSigner = out.confirmed;
    if (!out.confirmed) r.version = draftVersionText();
    out.sheets = loadLetterSheets(a, r);
    return out;
}

// Sets the status without looking at isconfirmed, so the caller has to make sure that the letter
// is a confirmed one.
void markLetterPrinted(db::Connection& a, qint64 headerId)
{
    a.exec(QStringLiteral("UPDATE b_significations_head SET status_id = 1 WHERE id = ?"),
           {headerId});
}

QList<LetterSheet> confirmedLetterSheets(db::Connection& a, const foundation::Session& session,
                                         const QList<qint64>& headerIds, int minimumLines,
                                         const QString& sortField, bool descending)
{
    SheetRequest r = requestFor(session, SheetKind::ConfirmedLetter, headerIds);
    r.minimumLines = minimumLines;
    r.sortField = sortField;
    r.descending = descending;
    return loadLetterSheets(a, r);
}

QList<LetterSheet> nextYearLetterSheets(db::Connection& a, const foundation::Session& session,
                                        const QList<qint64>& headerIds)
{
    SheetRequest r = requestFor(session, SheetKind::NextYearLetter, headerIds);
    r.withSigner = false;
    r.version = nextYearVersionText();
    r.minimumLines = 4;
    return loadLetterSheets(a, r);
}

} // namespace letters
