#pragma once

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace db
{
class Connection;
}

// Keeps a text edit to the length its column holds. Typing or pasting past it keeps the first
// characters and says so beside the edit, instead of losing the rest without a word. A length of 0
// or less takes the limit away.
void limitTextLength(QLineEdit* edit, int maxLength);
void limitTextLength(QPlainTextEdit* edit, int maxLength);

// The notice shown when a text was cut to the given length.
QString textCutNotice(int maxLength);

// Keeps an edit to the declared length of a table's column, less `reserve` characters that the
// writer adds to the text (the trailing blank of a letter number); no limit when the column
// has no length or cannot be read.
void limitTextToColumn(QLineEdit* edit, db::Connection& a, const QString& table,
                       const QString& column, int reserve = 0);
