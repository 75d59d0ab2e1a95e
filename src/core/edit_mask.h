#pragma once

// Edit masks in the program's notation: "mask;save literals;blank", e.g. "!9999/99/00;1;_".
// In the mask 0 is a required digit, 9 an optional digit, # a digit or sign, L/l a letter,
// A/a a letter or digit, C/c any character (upper case required, lower case optional),
// > and < switch case, ! keeps blanks of optional positions in front, \ quotes the next
// character; every other character is a literal.

#include <QChar>
#include <QString>

struct EditMask {
    QString qtInputMask; // the same mask in QLineEdit's notation; empty for no mask
    bool saveLiterals = true;
    QChar blank = u'_';

    bool isEmpty() const { return qtInputMask.isEmpty(); }
};

EditMask parseEditMask(const QString& mask);

// The text a masked edit gives back: blanks dropped and, when literals are not saved, the
// literals too. `shown` is the edit's text as displayed, every position in place
// (QLineEdit::displayText()).
QString maskedValueText(const EditMask& mask, const QString& shown);
