/*
 * Runs the two next-year commands: questions to the user, a server call under a wait cursor, then
 * a notice. Both take year and region from the session and pass the year id unchanged, without
 * adding one. Answering no to a question returns before anything has been written.
 */
#include "letters/next_year_commands.h"

#include "core/session.h"
#include "db/connection.h"
#include "server/letters/next_year_letters.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QString>

namespace letters
{

namespace
{

QString noticeTitle()
{
    return QStringLiteral("سيستم ورناس");
}

bool ask(const QString& text)
{
    // Any result other than Yes counts as a refusal.
    return PersianMessageDlg(text, MsgDlgType::Confirmation,
                             MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
}

// Keeps the wait cursor while the database works; no dialog opens meanwhile.
struct WaitCursor {
    // Qt stacks override cursors, so each set needs one restore; the destructor does it even when
    // the database call throws.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

void copyToNextYearCommand(db::Connection& a, const foundation::Session& session,
                           const Notice& notice)
{
    if (!ask(QStringLiteral("آيا كپي ابلاغ هاي امسال به سال بعد انجام شود ؟"))) return;
    // The count only decides whether the second question appears; with 0 existing letters the copy
    // starts straight away.
    const int existing = server::nextYearLetterCount(a, session.YearId, session.RegionId);
    if (existing > 0 &&
        !AskBeforeRemoving(
            QStringLiteral("تعداد") + QString::number(existing) +
            QStringLiteral("ابلاغ براي سال بعد ساماندهي شده است . آيا ابلاغها حذف شوند؟")))
        return;
    server::NextYearCopyResult result;
    {
        // The inner block ends the wait cursor before the notice and the details dialog; result is
        // declared outside it to survive.
        WaitCursor wait;
        result = server::copyLettersToNextYear(a, session.YearId, session.RegionId);
    }
    notice(noticeTitle(), QStringLiteral("کپي ابلاغ براي ") + QString::number(result.copied) +
                              QStringLiteral(" ابلاغ انجام شد"));
    // The count of copies is announced even when some failed; the dialog then adds, for example, 3
    // of 120 selected, with one line per failure.
    if (result.failures.isEmpty()) return;
    QStringList details;
    for (const server::NextYearFailure& f : result.failures)
        details << QStringLiteral("کد پرسنل : %1 , %2").arg(f.personnelId).arg(f.error);
    ShowMessageWithDetails(QStringLiteral("ابلاغ %1 نفر از %2 نفر به سال بعد کپي نشد")
                               .arg(result.failures.size())
                               .arg(result.selected),
                           details.join(QLatin1Char('\n')));
}

void deleteNextYearCommand(db::Connection& a, const foundation::Session& session,
                           const Notice& notice)
{
    if (!AskBeforeRemoving(QStringLiteral("آيا حذف ساماندهي سال بعد انجام شود؟"))) return;
    const int n = server::nextYearLetterCount(a, session.YearId, session.RegionId);
    // With nothing to delete, the user gets a notice instead of a second question.
    if (n == 0) {
        notice(noticeTitle(), QStringLiteral("ابلاغ ساماندهي براي سال بعد ذخيره نشده است"));
        return;
    }
    if (!AskBeforeRemoving(
            QStringLiteral("تعداد ") + QString::number(n) +
            QStringLiteral(" ابلاغ ساماندهي سال بعد حذف خواهد شد . آياي ادامه مي دهيد؟")))
        return;
    {
        WaitCursor wait;
        // Deletes by year and region, not by the count shown, so letters added while the question
        // was open are not held back by that number.
        server::deleteNextYearLetters(a, session.YearId, session.RegionId);
    }
    notice(noticeTitle(), QStringLiteral("ابلاغهاي ساماندهي سال بعد حذف شد"));
}

} // namespace letters
