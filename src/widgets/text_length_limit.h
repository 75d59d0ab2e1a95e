#pragma once

class QLineEdit;
class QPlainTextEdit;

// Keeps a text edit to the length its column holds. Typing or pasting past it keeps the first
// characters and says so beside the edit, instead of losing the rest without a word. A length of 0
// or less takes the limit away.
void limitTextLength(QLineEdit* edit, int maxLength);
void limitTextLength(QPlainTextEdit* edit, int maxLength);

// The notice shown when a text was cut to the given length.
QString textCutNotice(int maxLength);
