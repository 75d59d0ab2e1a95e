#include "letters/letter_numbers.h"

#include "server/letter_numbers.h"

namespace letters
{

QString letterNumberLimitMessage()
{
    return QStringLiteral("محدوده تخصيص شماره دبيرخانه به اتمام رسيده است . از منوي مديريت آيتم "
                          "مديريت شماره دبيرخانه اقدام نماييد");
}

QString NextLetterNumber(db::Connection& a, int regionId, QString* message)
{
    const server::LetterNumberDraw draw = server::drawLetterNumber(a, regionId);
    if (message)
        *message = draw.status == server::LetterNumberDraw::LimitReached
                       ? letterNumberLimitMessage()
                       : QString();
    return draw.status == server::LetterNumberDraw::Given ? draw.text : QString();
}

} // namespace letters
