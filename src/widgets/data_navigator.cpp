/*
 * Shows a row of tool buttons that drive a data set, with an optional record label among them. A
 * click becomes one call on the data set, and failures are caught and shown there. Which buttons
 * are enabled is worked out afresh from the data set's state, both on its signals and after a
 * click, so the navigator keeps no position or edit state of its own.
 */
#include "widgets/data_navigator.h"

#include "core/data_errors.h"
#include "core/data_set.h"
#include "widgets/data_prompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace
{
// Indexed by the Button enum, so the order must match it: Post is 7 and takes u"ثبت". A new button
// needs its caption at the same place.
const char16_t* const kCaptions[] = {u"ابتدا", u"قبلي",   u"بعدي", u"آخرين",  u"درج",
                                     u"حذف",   u"ويرايش", u"ثبت",  u"انصراف", u"بازخواني"};
}

DataNavigator::DataNavigator(QWidget* parent) : QWidget(parent), m_record(new QLabel(this))
{
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int b = First; b <= Refresh; ++b) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf16(kCaptions[b]));
        button->setAutoRaise(true);
        // Clicking a button leaves the focus in the form's field, so the click by itself causes no
        // FocusOut there.
        button->setFocusPolicy(Qt::NoFocus);
        // b is captured by value, since the loop variable changes and is gone by the time of a
        // click.
        connect(button, &QToolButton::clicked, this, [this, b] { click(Button(b)); });
        m_buttons << button;
        layout->addWidget(button);
        if (b == Prior) layout->addWidget(m_record);
    }
    layout->addStretch();
    m_record->setObjectName(QStringLiteral("recordNumber"));
    m_record->hide();
    // No data set is attached yet, so this starts with the buttons disabled.
    refresh();
}

void DataNavigator::setDataSet(DataSet* dataSet)
{
    // Without this the former set's signals would go on refreshing the navigator. The set isn't
    // owned and is held by a plain pointer: it must outlive the navigator or be replaced here
    // first.
    if (m_set) disconnect(m_set, nullptr, this, nullptr);
    m_set = dataSet;
    if (m_set) {
        connect(m_set, &DataSet::rowsReset, this, &DataNavigator::refresh);
        connect(m_set, &DataSet::currentChanged, this, &DataNavigator::refresh);
        connect(m_set, &DataSet::stateChanged, this, &DataNavigator::refresh);
        connect(m_set, &DataSet::rowInserted, this, &DataNavigator::refresh);
        connect(m_set, &DataSet::rowRemoved, this, &DataNavigator::refresh);
    }
    refresh();
}

void DataNavigator::setVisibleButtons(const QList<Button>& buttons)
{
    for (int b = First; b <= Refresh; ++b)
        m_buttons[b]->setVisible(buttons.contains(Button(b)));
}

void DataNavigator::setShowRecordNumber(bool show)
{
    m_record->setVisible(show);
}

QString DataNavigator::recordText() const
{
    if (!m_set || !m_set->isActive() || m_set->isEmpty()) return QString();
    // recNo counts from zero: position 0 in a set of 12 rows reads "1 از 12".
    return QString::number(m_set->recNo() + 1) + QStringLiteral(" از ") +
           QString::number(m_set->recordCount());
}

void DataNavigator::refresh()
{
    const bool active = m_set && m_set->isActive();
    const bool editing = active && m_set->isEditing();
    const bool writable = active && !m_set->isReadOnly();
    const bool rows = active && !m_set->isEmpty();
    // With no rows both ends count as reached, which turns off the four moving buttons. With 5
    // rows, recNo 4 meets 4 >= 5 - 1 and is the end; a single row is start and end at once.
    const bool atStart = !rows || m_set->recNo() <= 0;
    const bool atEnd = !rows || m_set->recNo() >= m_set->recordCount() - 1;
    m_buttons[First]->setEnabled(!atStart);
    m_buttons[Prior]->setEnabled(!atStart);
    m_buttons[Next]->setEnabled(!atEnd);
    m_buttons[Last]->setEnabled(!atEnd);
    m_buttons[Insert]->setEnabled(writable);
    m_buttons[Delete]->setEnabled(writable && rows);
    m_buttons[Edit]->setEnabled(writable && rows && !editing);
    m_buttons[Post]->setEnabled(editing);
    m_buttons[Cancel]->setEnabled(editing);
    m_buttons[Refresh]->setEnabled(active);
    m_record->setText(recordText());
}

void DataNavigator::click(Button b)
{
    // click is public and doesn't look at whether the button is enabled, so a call from code
    // reaches the data set even when the button is grey.
    if (!m_set) return;
    // The question comes before the data set is touched; a refusal leaves everything as it was.
    if (b == Delete && m_confirmDelete &&
        !dataprompts::confirmOkCancel(this, QStringLiteral("رکورد حذف شود؟")))
        return;
    try {
        switch (b) {
        case First:
            m_set->first();
            break;
        case Prior:
            m_set->prior();
            break;
        case Next:
            m_set->next();
            break;
        case Last:
            m_set->last();
            break;
        case Insert:
            m_set->insert();
            break;
        case Delete:
            m_set->remove();
            break;
        case Edit:
            m_set->edit();
            break;
        case Post:
            m_set->post();
            break;
        case Cancel:
            m_set->cancel();
            break;
        case Refresh:
            m_set->refresh();
            break;
        }
    } catch (...) {
        // std::current_exception gives the caught error only inside the handler, so the failure is
        // described here.
        const DataActionFailure f =
            describeDataFailure(m_set->connection(), std::current_exception());
        dataprompts::showFailure(this, f.message, f.details);
    }
    // Runs after a failure too, so the buttons match whatever state the data set was left in.
    refresh();
}
