#include "core/edit_mask.h"

#include <QStringList>

namespace
{

// Characters that mean something in QLineEdit's notation and must be quoted as literals.
bool isQtMaskChar(QChar c)
{
    static const QString special = QStringLiteral("AaNnXx90DdHhBb#><!\\[]{}");
    return special.contains(c);
}

// One mask character in Qt's notation; a null QChar when it is a literal.
QString qtFor(QChar c)
{
    switch (c.unicode()) {
    case u'0':
        return QStringLiteral("9"); // required digit
    case u'9':
        return QStringLiteral("0"); // optional digit
    case u'#':
        return QStringLiteral("#");
    case u'L':
        return QStringLiteral("A");
    case u'l':
        return QStringLiteral("a");
    case u'A':
        return QStringLiteral("N");
    case u'a':
        return QStringLiteral("n");
    case u'C':
        return QStringLiteral("X");
    case u'c':
        return QStringLiteral("x");
    default:
        return QString();
    }
}

} // namespace

EditMask parseEditMask(const QString& mask)
{
    EditMask out;
    if (mask.isEmpty()) return out;
    // The last two ";" parts are the flags; a mask may quote ";" with "\".
    QString body = mask;
    QStringList tail;
    for (int part = 0; part < 2; ++part) {
        const int semi = body.lastIndexOf(u';');
        if (semi < 0 || (semi > 0 && body.at(semi - 1) == u'\\')) break;
        tail.prepend(body.mid(semi + 1));
        body.truncate(semi);
    }
    if (!tail.isEmpty()) out.saveLiterals = tail.first().trimmed() != QLatin1String("0");
    if (tail.size() > 1 && !tail.at(1).isEmpty()) out.blank = tail.at(1).at(0);

    QString qt;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'!') continue; // blanks in front: the edit keeps its own placement
        if (c == u'>' || c == u'<') {
            if (c == u'<' && i + 1 < body.size() && body.at(i + 1) == u'>') {
                qt += u'!'; // "<>" ends case conversion
                ++i;
            } else {
                qt += c;
            }
            continue;
        }
        if (c == u'\\' && i + 1 < body.size()) {
            const QChar literal = body.at(++i);
            if (isQtMaskChar(literal)) qt += u'\\';
            qt += literal;
            continue;
        }
        const QString code = qtFor(c);
        if (!code.isEmpty()) {
            qt += code;
            continue;
        }
        if (isQtMaskChar(c)) qt += u'\\';
        qt += c;
    }
    out.qtInputMask = qt + u';' + out.blank;
    return out;
}

QString maskedValueText(const EditMask& mask, const QString& shown)
{
    if (mask.isEmpty()) return shown;
    // Walk the Qt mask to tell literals from input positions.
    QString out;
    const QString m = mask.qtInputMask.left(mask.qtInputMask.lastIndexOf(u';'));
    int pos = 0;
    for (int i = 0; i < m.size() && pos < shown.size(); ++i) {
        QChar c = m.at(i);
        if (c == u'>' || c == u'<' || c == u'!') continue;
        bool literal = false;
        if (c == u'\\') {
            ++i;
            literal = true;
        } else {
            literal = !QStringLiteral("AaNnXx90DdHhBb#").contains(c);
        }
        const QChar s = shown.at(pos++);
        if (literal) {
            if (mask.saveLiterals) out += s;
        } else if (s != mask.blank && s != u' ') {
            out += s;
        }
    }
    return out;
}
