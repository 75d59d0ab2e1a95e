/*
 * Holds a line edit or a plain text edit to a number of characters by cutting the text after an
 * edit and showing a tooltip below the widget. The limit lives in a dynamic property of the edit,
 * so the connected handlers read its present value on each run and a later call only changes the
 * number. The column variant takes the length from the database catalogue and passes it to the
 * line edit variant.
 */
#include "widgets/text_length_limit.h"

#include "db/catalogue.h"
#include "db/db_error.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>

namespace
{

const char kLimitProperty[] = "rzTextLengthLimit";

// The limit stored on the edit; the connection is made once however often the limit changes.
bool setLimit(QWidget* edit, int maxLength)
{
    // Read before the write below: storing even a 0 makes the property valid, which marks the
    // handler as connected for the next call.
    const bool connected = edit->property(kLimitProperty).isValid();
    edit->setProperty(kLimitProperty, maxLength > 0 ? maxLength : 0);
    return connected;
}

int limitOf(const QWidget* edit)
{
    return edit->property(kLimitProperty).toInt();
}

void showCutNotice(QWidget* edit, int maxLength)
{
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), textCutNotice(maxLength),
                       edit);
}

} // namespace

QString textCutNotice(int maxLength)
{
    return QStringLiteral("اين فيلد حداكثر %1 حرف مي گيرد؛ متن وارد شده كوتاه شد.").arg(maxLength);
}

void limitTextLength(QLineEdit* edit, int maxLength)
{
    // Qt's own limit would cut a paste without a word.
    edit->setMaxLength(32767);
    if (setLimit(edit, maxLength)) return;
    // textEdited is not emitted by setText, so the cut below does not call this handler again, and
    // text set by the program is not cut.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const int limit = limitOf(edit);
        if (limit <= 0 || text.size() <= limit) return;
        // Taken before setText, which moves the cursor to the end.
        const int cursor = qMin(edit->cursorPosition(), limit);
        edit->setText(text.left(limit));
        edit->setCursorPosition(cursor);
        showCutNotice(edit, limit);
    });
}

void limitTextLength(QPlainTextEdit* edit, int maxLength)
{
    if (setLimit(edit, maxLength)) return;
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const int limit = limitOf(edit);
        const QString text = edit->toPlainText();
        if (limit <= 0 || text.size() <= limit) return;
        QTextCursor cut(edit->document());
        cut.setPosition(limit);
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        // This emits textChanged again; the nested run finds the text within the limit and
        // returns.
        cut.removeSelectedText();
        edit->moveCursor(QTextCursor::End);
        showCutNotice(edit, limit);
    });
}

void limitTextToColumn(QLineEdit* edit, db::Connection& a, const QString& table,
                       const QString& column, int reserve)
{
    int length = 0;
    try {
        for (const db::CatalogueColumn& c : db::catalogueColumns(a, table))
            if (c.name.compare(column, Qt::CaseInsensitive) == 0) length = c.length;
    } catch (const db::DbError&) {
        length = 0;
    }
    // A column of 20 with a reserve of 1 gives 19. A column not found, or a DbError, leaves the
    // length 0, which lifts the limit.
    limitTextLength(edit, length > reserve ? length - reserve : 0);
}
