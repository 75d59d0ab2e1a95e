/*
 * Turns the outcome of the server-side counter calls into a number or a Persian message for the
 * user. One function asks for the counter's status and explains it, the other draws a number and
 * reports a reached limit.
 */
#include "letters/letter_numbers.h"

#include "server/letters/letter_numbers.h"

namespace letters
{

QString letterNumberLimitMessage()
{
    return QStringLiteral("محدوده تخصيص شماره دبيرخانه به اتمام رسيده است . از منوي مديريت آيتم "
                          "مديريت شماره دبيرخانه اقدام نماييد");
}

QString letterCounterMessage(db::Connection& a, int regionId)
{
    switch (server::letterCounterStatus(a, regionId)) {
    case server::LetterNumberDraw::LimitReached:
        return letterNumberLimitMessage();
    case server::LetterNumberDraw::NotAutomatic:
        return QStringLiteral("تخصيص شماره دبيرخانه به صورت اتوماتيک فعال نيست . از منوي مديريت "
                              "آيتم مديريت شماره دبيرخانه اقدام نماييد");
    case server::LetterNumberDraw::NoCounter:
        return QStringLiteral("براي اين منطقه شماره دبيرخانه تعريف نشده است . از منوي مديريت "
                              "آيتم مديريت شماره دبيرخانه اقدام نماييد");
    case server::LetterNumberDraw::Given:
        break;
    }
    // Reached for Given, where there is nothing to explain to the user.
    return QString();
}

QString NextLetterNumber(db::Connection& a, int regionId, QString* message)
{
    const server::LetterNumberDraw draw = server::drawLetterNumber(a, regionId);
    // The caller's string is overwritten even when there is nothing to say, so text from an
    // earlier call does not survive.
    if (message)
        *message = draw.status == server::LetterNumberDraw::LimitReached
                       ? letterNumberLimitMessage()
                       : QString();
    return draw.status == server::LetterNumberDraw::Given ? draw.text : QString();
}

} // namespace letters
