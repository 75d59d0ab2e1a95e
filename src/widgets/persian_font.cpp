/*
 * Picks font families by what is installed: substitutes for Tahoma on the forms, a filtered list
 * of wanted families, and a print family that falls back to the application's default font.
 */
#include "widgets/persian_font.h"

#include <QFontDatabase>
#include <QStringList>

void installPersianFontFallback()
{
    // The static initialiser runs once, so repeated calls do not add the substitutes again.
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"),
                                                              QStringLiteral("DejaVu Sans")});
        return true;
    }();
    Q_UNUSED(installed);
}

QStringList installedFontFamilies(const QStringList& wanted)
{
    // Read once per process; fonts installed later are not seen here.
    static const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& family : wanted)
        if (installed.contains(family, Qt::CaseInsensitive)) found << family;
    return found.isEmpty() ? wanted : found;
}

QFont persianFont(int pixelSize)
{
    installPersianFontFallback();
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

QString persianPrintFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char* f : {"Noto Naskh Arabic", "Noto Sans Arabic"})
        if (families.contains(QLatin1String(f))) return QLatin1String(f);
    return QFont().family();
}
