/*
 * Carries values both ways between widgets and the current row of a data set. Signals of the data
 * set load fields into the widgets; a change in a widget marks its mapping dirty and puts the data
 * set into edit mode; leaving the widget, submit or the data set's update hook then stores the
 * value. The dirty flag protects typed text from being reloaded, and m_loading keeps the mapper's
 * own writes from looking like typing.
 */
#include "widgets/data_set_mapper.h"

#include "core/abort.h"
#include "core/data_errors.h"
#include "platform/jalali.h"
#include "widgets/text_length_limit.h"

#include <QEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QWidget>

namespace
{

QVariant dateToJalaliText(const QVariant& value)
{
    const QDateTime dt = value.toDateTime();
    // A null or invalid date becomes an empty text, the counterpart of what fromJalaliText does
    // with one.
    return dt.isValid() ? DateTimeToJalali(dt.date()) : QString();
}

QVariant fromJalaliText(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) return QVariant(QMetaType(QMetaType::QDateTime));
    const std::optional<QDate> day = typedJalaliDate(text);
    // The Abort is caught in store, which reports its message and keeps the text marked as not yet
    // stored.
    if (!day) throw Abort(invalidDateMessage());
    return QDateTime(*day, QTime(0, 0));
}

} // namespace

DataSetMapper::DataSetMapper(DataSet* dataSet, QObject* parent) : QObject(parent), m_set(dataSet)
{
    connect(m_set, &DataSet::currentChanged, this, &DataSetMapper::loadAll);
    connect(m_set, &DataSet::rowsReset, this, &DataSetMapper::loadAll);
    connect(m_set, &DataSet::rowChanged, this, [this](int row) {
        if (row == m_set->recNo()) loadAll();
    });
    // A row inserted at the current position becomes current without a move: its empty
    // values replace the previous row's.
    connect(m_set, &DataSet::rowInserted, this, [this](int row) {
        if (row == m_set->recNo()) loadAll();
    });
    // Back in browse mode there is nothing left to store, so revert reloads even dirty widgets,
    // which loadAll would skip.
    connect(m_set, &DataSet::stateChanged, this, [this](DataSetState state) {
        if (state == DataSetState::Browse) revert(); // posted or cancelled
    });
    // A widget that still has the focus hasn't stored its text yet, for example when the post
    // comes from a button that takes no focus. The hook stores it first.
    m_set->addUpdateHook(this, [this] {
        if (!submit()) throw Abort(); // the failure was reported; the post stops
    });
}

void DataSetMapper::addMapping(QWidget* widget, const QString& field, const QByteArray& property)
{
    ToWidget to;
    FromWidget from;
    QByteArray prop =
        property.isEmpty() ? QByteArray(widget->metaObject()->userProperty().name()) : property;
    const int f = m_set->fieldIndex(field);
    const int propIndex = widget->metaObject()->indexOfProperty(prop.constData());
    const bool textProperty =
        propIndex >= 0 &&
        widget->metaObject()->property(propIndex).metaType().id() == QMetaType::QString;
    // The Jalali conversion is chosen only for a date field in a QString property. A widget with a
    // real date property gets the field's value unconverted.
    if (f >= 0 && m_set->field(f).isDate() && textProperty) {
        to = dateToJalaliText;
        from = fromJalaliText;
    }
    addMapping(widget, field, prop, to, from);
}

void DataSetMapper::addMapping(QWidget* widget, const QString& field, const QByteArray& property,
                               ToWidget toWidget, FromWidget fromWidget)
{
    // One mapping per widget: find returns the first match, so a second entry would never see its
    // widget's changes.
    removeMapping(widget);
    Mapping m;
    m.widget = widget;
    m.field = field;
    m.property =
        property.isEmpty() ? QByteArray(widget->metaObject()->userProperty().name()) : property;
    m.toWidget = std::move(toWidget);
    m.fromWidget = std::move(fromWidget);
    const QMetaObject* meta = widget->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(m.property.constData()));
    // Typing is noticed through the property's notify signal. Without one the mapping never
    // becomes dirty, and its widget just displays. The slot is looked up by its text, so renaming
    // widgetChanged means changing the string too.
    if (p.hasNotifySignal()) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("widgetChanged()"));
        connect(widget, p.notifySignal(), this, slot);
    }
    widget->installEventFilter(this);
    limitToField(widget, field);
    m_mappings.append(m);
    // Loads the copy in the list, not the local m, because the dirty flag is kept there.
    load(m_mappings.last());
}

void DataSetMapper::limitToField(QWidget* widget, const QString& field)
{
    const int f = m_set->fieldIndex(field);
    if (f < 0 || m_set->field(f).kind != FieldKind::Text || m_set->field(f).size <= 0) return;
    const int size = m_set->field(f).size;
    // A line with an input mask is left alone, since the mask already fixes its length.
    if (auto* line = qobject_cast<QLineEdit*>(widget); line && line->inputMask().isEmpty())
        limitTextLength(line, size);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        limitTextLength(text, size);
}

void DataSetMapper::removeMapping(QWidget* widget)
{
    for (int i = 0; i < m_mappings.size(); ++i) {
        if (m_mappings[i].widget != widget) continue;
        widget->removeEventFilter(this);
        // Cuts the notify connection made in addMapping. Text typed but not stored is dropped with
        // the mapping.
        disconnect(widget, nullptr, this, nullptr);
        m_mappings.removeAt(i);
        return;
    }
}

DataSetMapper::Mapping* DataSetMapper::find(QObject* widget)
{
    // The returned pointer points into m_mappings, so it must not be kept across adding or
    // removing a mapping.
    for (Mapping& m : m_mappings)
        if (m.widget == widget) return &m;
    return nullptr;
}

void DataSetMapper::load(Mapping& m)
{
    if (!m.widget) return;
    // With a closed set, no current row or an unknown field, v stays null and the widget is
    // emptied instead of showing the last row's value.
    QVariant v;
    if (m_set->isActive() && m_set->recNo() >= 0 && m_set->hasField(m.field))
        v = m_set->value(m.field);
    if (m.toWidget) v = m.toWidget(v);
    // setProperty fires the notify signal; without the flag each load would count as typing and
    // switch the data set to edit mode.
    m_loading = true;
    const QMetaObject* meta = m.widget->metaObject();
    const QMetaProperty p = meta->property(meta->indexOfProperty(m.property.constData()));
    // Gives text and check properties a value of their own type, so a null field clears the text
    // or unticks the box.
    if (v.isNull() && p.metaType().id() == QMetaType::QString) v = QString();
    if (v.isNull() && p.metaType().id() == QMetaType::Bool) v = false;
    m.widget->setProperty(m.property.constData(), v);
    m_loading = false;
    m.dirty = false;
}

void DataSetMapper::loadAll()
{
    // Dirty widgets are passed over: a change signalled for one field must not wipe text still
    // waiting in another.
    for (Mapping& m : m_mappings)
        if (!m.dirty) load(m);
}

void DataSetMapper::revert()
{
    for (Mapping& m : m_mappings)
        load(m);
}

bool DataSetMapper::store(Mapping& m)
{
    if (!m.dirty || !m.widget) return true;
    try {
        QVariant v = m.widget->property(m.property.constData());
        if (m.fromWidget) v = m.fromWidget(v);
        // Cleared before set, so that if the write makes the data set signal a row change, loadAll
        // also refreshes this widget with the value as stored. A failure sets the flag again
        // below.
        m.dirty = false;
        m_set->set(m.field, v);
        return true;
    } catch (...) {
        m.dirty = true;
        const DataActionFailure f =
            describeDataFailure(m_set->connection(), std::current_exception());
        emit actionFailed(f.message, f.details);
        // Brings the user back to the refused value, whose text is still in the widget.
        if (m.widget) m.widget->setFocus();
        return false;
    }
}

bool DataSetMapper::submit()
{
    // Stops at the first refused value; the mappings before it have already been written to their
    // fields.
    for (Mapping& m : m_mappings)
        if (!store(m)) return false;
    return true;
}

void DataSetMapper::widgetChanged()
{
    // sender() is valid only while a signal is calling this slot, so it must not be called
    // directly.
    onWidgetChanged(qobject_cast<QWidget*>(sender()));
}

void DataSetMapper::onWidgetChanged(QWidget* widget)
{
    if (m_loading) return;
    Mapping* m = find(widget);
    if (!m) return;
    // Marked before edit() is called, so a reload set off by the change of state leaves the new
    // text alone.
    m->dirty = true;
    if (m_set->isActive() && !m_set->isEditing()) {
        try {
            m_set->edit();
        } catch (...) {
            // The row can't be edited: the typing is undone by showing the field's value again,
            // and this happens before the message goes out.
            m->dirty = false;
            load(*m);
            const DataActionFailure f =
                describeDataFailure(m_set->connection(), std::current_exception());
            emit actionFailed(f.message, f.details);
        }
    }
}

bool DataSetMapper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The event goes on to the widget whether or not the value was taken; store has reported a
        // refusal itself.
        if (Mapping* m = find(watched)) store(*m);
    }
    return QObject::eventFilter(watched, event);
}
