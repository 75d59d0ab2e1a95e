/*
 * Shows the version history as formatted, read-only text. The constructor builds the widgets,
 * reads the notes once and has writeVersionNotes() lay them out paragraph by paragraph through one
 * text cursor. The connection is not kept, so it is needed only during construction.
 */
#include "shell/version_info_form.h"

#include "platform/jalali.h"
#include "shell/version_notes.h"

#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

namespace shell
{

namespace
{
QTextCharFormat charFormat(const QColor& color, bool bold, int size)
{
    QTextCharFormat f;
    f.setForeground(color);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontPointSize(size);
    return f;
}

QTextBlockFormat blockFormat(qreal indent = 0)
{
    QTextBlockFormat f;
    f.setLayoutDirection(Qt::RightToLeft);
    // In right-to-left layout Qt mirrors AlignRight to the left edge; AlignAbsolute keeps it on
    // the right.
    f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    // Moves only the first line of a paragraph, not the lines it wraps onto.
    f.setTextIndent(indent);
    return f;
}
} // namespace

void writeVersionNotes(QTextDocument* document, const QList<VersionNotes>& versions)
{
    QTextCursor c(document);
    c.movePosition(QTextCursor::End);
    const QTextCharFormat heading = charFormat(QColor(0, 128, 0), true, 14);
    const QTextCharFormat title = charFormat(Qt::blue, true, 10);
    const QTextCharFormat plain = charFormat(Qt::black, false, 10);
    const QTextCharFormat changed = charFormat(Qt::red, false, 10);
    bool first = true;
    // Starts a new paragraph and leaves the cursor at its end. An empty document already has one
    // block, so the first call formats that block; inserting there would leave a stray blank
    // paragraph on top.
    const auto line = [&](const QString& text, const QTextCharFormat& format,
                          const QTextBlockFormat& block = blockFormat()) {
        if (first)
            c.setBlockFormat(block);
        else
            c.insertBlock(block, format);
        first = false;
        c.setCharFormat(format);
        c.insertText(text, format);
    };
    for (const VersionNotes& v : versions) {
        line(QString(), plain);
        line(QString(), heading);
        line(QStringLiteral("نسخه ") + v.version, heading);
        line(QStringLiteral("_____________________________________"), heading);
        // Reset for each version, so numbering restarts: versions with 3 and 2 notes are numbered
        // 1 to 3, then 1 to 2.
        QTextList* list = nullptr;
        for (const VersionNote& n : v.notes) {
            // The empty paragraph comes first because createList() and add() work on the block the
            // cursor is in. Later paragraphs get a fresh block format and so stay outside the
            // list, unnumbered.
            line(QString(), title);
            if (!list) {
                QTextListFormat numbered;
                numbered.setStyle(QTextListFormat::ListDecimal);
                list = c.createList(numbered);
            } else {
                list->add(c.block());
            }
            c.insertText(n.title, title);
            line(JalaliLongDateText(DateTimeToJalali(n.date)), plain);
            if (!n.relatedObject.isEmpty())
                line(QStringLiteral("[تغييرات در  ") + n.relatedObject + QStringLiteral("]"),
                     changed);
            line(QString(), plain);
            line(n.description, plain, blockFormat(10));
            line(QString(), plain);
            line(QString(), plain);
        }
    }
}

TVersionInfo::TVersionInfo(db::Connection& a, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VersionInfo"));
    setWindowTitle(QStringLiteral("تاريخچه نسخ سيستم"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 460);
    R = new QTextEdit(this);
    R->setObjectName(QStringLiteral("R"));
    R->setReadOnly(true);
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(R);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnExit);
    layout->addLayout(row);
    connect(btnExit, &QPushButton::clicked, this, [this] {
        // The parent is looked up at the click, as the widget may be put into an MDI subwindow
        // after construction; then the frame is closed along with its content.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
    writeVersionNotes(R->document(), readVersionNotes(a));
    // Puts the view at the first version rather than at the end of the text.
    R->moveCursor(QTextCursor::Start);
}

} // namespace shell
