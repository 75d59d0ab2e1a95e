/*
 * Shows modal message boxes and a date picker, laid out right to left with Persian captions. Each
 * call blocks until the user closes the window, and the answer comes back as the return value.
 * Both confirmations share one helper and differ only in their button captions.
 */
#include "foundation/data_prompts.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace dataprompts
{

namespace
{

bool ask(QWidget* parent, const QString& text, const QString& yes, const QString& no)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    QPushButton* y = box.addButton(yes, QMessageBox::YesRole);
    box.addButton(no, QMessageBox::NoRole);
    box.exec();
    // Comparing with the yes button makes any other way of closing the box count as a refusal.
    return box.clickedButton() == y;
}

} // namespace

bool confirmYesNo(QWidget* parent, const QString& text)
{
    return ask(parent, text, QStringLiteral("بلي"), QStringLiteral("خير"));
}

bool confirmOkCancel(QWidget* parent, const QString& text)
{
    return ask(parent, text, QStringLiteral("تاييد"), QStringLiteral("انصراف"));
}

void showInformation(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.addButton(QStringLiteral("تاييد"), QMessageBox::AcceptRole);
    box.exec();
}

void showMessage(QWidget* parent, const QString& text)
{
    showInformation(parent, QString(), text);
}

void showFailure(QWidget* parent, const QString& message, const QString& details)
{
    // An empty message means there is nothing to report, so no box opens.
    if (message.isEmpty()) return;
    QMessageBox box(QMessageBox::Critical, QString(), message, QMessageBox::NoButton, parent);
    box.setLayoutDirection(Qt::RightToLeft);
    box.setDetailedText(details);
    box.addButton(QStringLiteral("تاييد"), QMessageBox::AcceptRole);
    box.exec();
}

// The user picks from a Jalali calendar, but QDate formats in the Gregorian calendar by default:
// choosing 1 Farvardin 1403 returns "2024/03/20". Closing the dialog without a choice returns an
// empty string.
QString pickGregorianDate(QWidget* parent)
{
    QDialog dlg(parent);
    dlg.setWindowTitle(QStringLiteral("تقويم شمسي"));
    dlg.setLayoutDirection(Qt::RightToLeft);
    auto* cal = new QCalendarWidget(&dlg);
    cal->setCalendar(QCalendar(QCalendar::System::Jalali));
    auto* pick = new QPushButton(QStringLiteral("انتخاب"), &dlg);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(cal);
    layout->addWidget(pick);
    QString picked;
    // Captures locals by reference, which works because exec() returns before they go out of
    // scope. The button and activating a day both end here.
    auto accept = [&] {
        picked = cal->selectedDate().toString(QStringLiteral("yyyy/MM/dd"));
        dlg.accept();
    };
    QObject::connect(pick, &QPushButton::clicked, &dlg, accept);
    QObject::connect(cal, &QCalendarWidget::activated, &dlg, accept);
    dlg.exec();
    return picked;
}

} // namespace dataprompts
