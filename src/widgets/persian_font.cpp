#include "widgets/persian_font.h"

#include <QStringList>

void installPersianFontFallback()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"),
                                                              QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(installed);
}

QFont persianFont(int pixelSize)
{
    installPersianFontFallback();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}
