/*
 * Builds small right-to-left modal boxes and a step-by-step wait window. Both message functions
 * get their dialog from buildBox, run it with exec() and delete it themselves once the user closes
 * it. The variant with details also receives the toggle button and the memo through out pointers,
 * so it can fill the memo and wire the button before the box opens. WaitProgress owns a
 * QProgressDialog for its whole life and pumps the event loop by hand, because its caller stays
 * busy between steps.
 */
#include "shell/maintenance_messages.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace shell
{

namespace
{

QString okCaption()
{
    return QStringLiteral("تاييد");
}

// Information leaves the switch and shares the final return, which also serves a value outside the
// enum. Without a default label, the compiler can warn when a new kind is added but not handled
// here.
QStyle::StandardPixmap iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case MessageKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case MessageKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case MessageKind::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// Icon and text in a row, OK below; `extra` (the details memo) under everything, hidden.
QDialog* buildBox(QWidget* parent, const QString& text, MessageKind kind, QWidget** toggleOut,
                  QPlainTextEdit** memoOut)
{
    auto* box = new QDialog(parent);
    // The callers delete the box after exec() returns, so closing it must not delete it as well.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setLayoutDirection(Qt::RightToLeft);
    box->setWindowTitle(QApplication::applicationDisplayName());
    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(box);
    icon->setObjectName(QStringLiteral("Image"));
    icon->setPixmap(box->style()->standardIcon(iconOf(kind), nullptr, box).pixmap(32, 32));
    auto* label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setMinimumWidth(300);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(okCaption(), box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    // The toggle and the memo are made only when the caller passes a place for their pointers; a
    // plain message passes null for both.
    if (toggleOut) {
        auto* toggle = new QPushButton(QStringLiteral("»"), box);
        toggle->setObjectName(QStringLiteral("showdetail"));
        toggle->setFixedWidth(30);
        buttons->addWidget(toggle);
        *toggleOut = toggle;
    }
    layout->addLayout(buttons);
    if (memoOut) {
        auto* memo = new QPlainTextEdit(box);
        memo->setObjectName(QStringLiteral("details"));
        memo->setReadOnly(true);
        memo->setLayoutDirection(Qt::LeftToRight);
        memo->setVisible(false);
        memo->setFixedHeight(90);
        layout->addWidget(memo);
        *memoOut = memo;
    }
    return box;
}

} // namespace

void showMaintenanceMessage(QWidget* parent, const QString& text, MessageKind kind)
{
    QDialog* box = buildBox(parent, text, kind, nullptr, nullptr);
    box->exec();
    delete box;
}

void showMaintenanceMessageWithDetails(QWidget* parent, const QString& text, const QString& details)
{
    QWidget* toggle = nullptr;
    QPlainTextEdit* memo = nullptr;
    QDialog* box = buildBox(parent, text, MessageKind::Error, &toggle, &memo);
    memo->setPlainText(details);
    // The cast holds because buildBox stores a QPushButton in toggleOut.
    auto* button = static_cast<QPushButton*>(toggle);
    QObject::connect(button, &QPushButton::clicked, box, [box, memo, button] {
        const bool show = !memo->isVisible();
        memo->setVisible(show);
        button->setText(show ? QStringLiteral("«") : QStringLiteral("»"));
        // The box is fitted again after each toggle, so it grows for the memo and shrinks back
        // when the memo is hidden.
        box->adjustSize();
    });
    box->exec();
    delete box;
}

WaitProgress::WaitProgress(QWidget* parent, int maximum) : m_dialog(new QProgressDialog(parent))
{
    m_dialog->setLayoutDirection(Qt::RightToLeft);
    // Changing a window flag hides a widget that is already visible, so this comes before show().
    m_dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_dialog->setCancelButton(nullptr);
    m_dialog->setLabelText(QStringLiteral("...کمي صبر کنيد"));
    m_dialog->setRange(0, maximum);
    m_dialog->setMinimumDuration(0);
    m_dialog->setValue(0);
    m_dialog->show();
    // The caller does not return to the event loop while it works, so pending events are handled
    // here to get the window painted. Other waiting events run too, so slots elsewhere may be
    // entered during this call.
    QApplication::processEvents();
}

WaitProgress::~WaitProgress()
{
    delete m_dialog;
}

// Moves on by one, capped at the maximum. With a maximum of 3, the third call sets 3, where
// QProgressDialog by default resets and hides itself.
void WaitProgress::step()
{
    m_dialog->setValue(qMin(m_dialog->maximum(), m_dialog->value() + 1));
    QApplication::processEvents();
}

// Only hides the window; the dialog itself lives until the destructor.
void WaitProgress::close()
{
    m_dialog->hide();
}

} // namespace shell
