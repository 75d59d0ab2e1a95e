/*
 * Binds a line edit to one field of a data set through a DataSetMapper. Setting the data set or
 * the field name ends in bind(), which rebuilds the mapper unless the field's kind is unchanged,
 * and then in applyState() for the read-only state and length limit. Refused input comes back from
 * the mapper to showFailure(), which holds the focus here and remembers the refused text.
 */
#include "widgets/farsi_db_edit.h"

#include "core/abort.h"
#include "core/data_errors.h"
#include "core/data_set.h"
#include "core/db_edit_logic.h"
#include "core/edit_mask.h"
#include "widgets/data_set_mapper.h"
#include "widgets/persian_dialogs.h"
#include "widgets/text_length_limit.h"

#include <QKeyEvent>
#include <QTimer>

QColor TFarsiDBEdit::dateColor()
{
    return QColor(254, 238, 254);
}

TFarsiDBEdit::TFarsiDBEdit(QWidget* parent) : QLineEdit(parent), m_normalPalette(palette())
{
    // textEdited follows the user's changes but not setText(), so a refused text is forgotten once
    // he edits it, and its next failure shows the message again.
    connect(this, &QLineEdit::textEdited, this, [this] { m_failedText.clear(); });
}

void TFarsiDBEdit::SetDataSource(DataSet* dataSet)
{
    if (m_set) disconnect(m_set, nullptr, this, nullptr);
    m_set = dataSet;
    if (m_set) {
        connect(m_set, &DataSet::rowsReset, this, &TFarsiDBEdit::bind);
        connect(m_set, &DataSet::stateChanged, this, &TFarsiDBEdit::applyState);
    }
    // Drops the remembered kind, so bind() builds a new mapper even when the new source's field is
    // of the same kind.
    m_boundKind = -1;
    bind();
}

void TFarsiDBEdit::setDataField(const QString& field)
{
    m_field = field;
    m_boundKind = -1;
    bind();
}

const Field* TFarsiDBEdit::GetField() const
{
    if (!m_set || m_field.isEmpty()) return nullptr;
    const int i = m_set->fieldIndex(m_field);
    return i < 0 ? nullptr : &m_set->field(i);
}

void TFarsiDBEdit::setReadOnlyFlag(bool readOnly)
{
    m_readOnly = readOnly;
    applyState();
}

void TFarsiDBEdit::setEditMaxLength(int length)
{
    m_maxLength = length;
    applyState();
}

void TFarsiDBEdit::bind()
{
    const Field* f = GetField();
    const int kind = f ? int(f->kind) : -2;
    if (m_mapper && kind == m_boundKind) {
        applyState();
        return;
    }
    delete m_mapper;
    m_mapper = nullptr;
    m_boundKind = kind;
    setInputMask(QString());
    setPalette(m_normalPalette);
    if (m_directionSet) setLayoutDirection(m_normalDirection);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    if (!m_set || m_field.isEmpty()) {
        clear();
        return;
    }
    m_mapper = new DataSetMapper(m_set, this);
    // Queued, so the message box opens after the mapper's call has returned and not inside it.
    connect(m_mapper, &DataSetMapper::actionFailed, this, &TFarsiDBEdit::showFailure,
            Qt::QueuedConnection);
    if (f && f->isDate()) {
        setInputMask(parseEditMask(QLatin1String(kJalaliDateEditMask)).qtInputMask);
        QPalette p = m_normalPalette;
        p.setColor(QPalette::Base, dateColor());
        setPalette(p);
        if (!m_directionSet) m_normalDirection = layoutDirection();
        m_directionSet = true;
        setLayoutDirection(Qt::LeftToRight);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_mapper->addMapping(
            this, m_field, "text", [](const QVariant& v) -> QVariant { return jalaliEditText(v); },
            [](const QVariant& typed) -> QVariant {
                const std::optional<QVariant> date = dateFromJalaliEditText(typed.toString());
                if (!date) throw Abort(invalidDateMessage());
                return *date;
            });
    } else {
        m_mapper->addMapping(this, m_field, "text");
    }
    applyState();
}

void TFarsiDBEdit::applyState()
{
    const Field* f = GetField();
    // A missing data set counts as read-only, and the own flag can only add to this:
    // setReadOnlyFlag(false) does not open a read-only field.
    const bool fieldReadOnly = !m_set || m_set->isReadOnly() || (f && f->readOnly);
    setReadOnly(m_readOnly || fieldReadOnly);
    // An own maximum wins over the field's size: with 20 set, a text field of size 50 takes 20;
    // with 0 set it takes 50, and a field that is not text gets 0. Date fields are left to their
    // mask.
    if (f && !f->isDate())
        limitTextLength(this, m_maxLength > 0                             ? m_maxLength
                              : f->kind == FieldKind::Text && f->size > 0 ? f->size
                                                                          : 0);
}

void TFarsiDBEdit::showFailure(const QString& message, const QString& details)
{
    // The message box takes the focus, which stores (and fails) again: one message per refused
    // text.
    if (m_showingFailure) return;
    if (m_failedText == text()) {
        setFocus();
        return;
    }
    m_failedText = text();
    m_showingFailure = true;
    setFocus();
    selectAll();
    if (details.isEmpty())
        ShowPersianMessage(message);
    else
        ShowMessageWithDetails(message, details);
    setFocus();
    selectAll();
    m_showingFailure = false;
}

void TFarsiDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Handled here, Escape does not travel on to a parent dialog, which would close on it.
    if (event->key() == Qt::Key_Escape && m_mapper) {
        m_mapper->revert();
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
