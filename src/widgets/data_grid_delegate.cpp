/*
 * Edits and paints table cells according to the field kind the model reports for them. A date cell
 * gets a line edit marked with a dynamic property, and that mark later steers filling, storing and
 * key handling. Enter and Tab are checked in the event filter before the base class can close the
 * editor, while a loss of focus ends in setModelData, which reports a bad date by signal and
 * leaves the model alone. Numbers are wrapped as left-to-right text and painted in two passes,
 * with the same extra margin counted in the size hint.
 */
#include "widgets/data_grid_delegate.h"

#include "core/data_errors.h"
#include "core/data_set_model.h"
#include "platform/jalali.h"
#include "widgets/keyboard_layout.h"
#include "widgets/text_length_limit.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

namespace
{
// Dynamic property set in createEditor and read by isDateEditor. The class alone can't tell the
// editors apart, since number and text cells use QLineEdit too.
const char* const kDateEditor = "rzDateEditor";

FieldKind kindOf(const QModelIndex& index)
{
    return FieldKind(index.data(DataSetModel::FieldKindRole).toInt());
}

bool isNumber(const QModelIndex& index)
{
    const FieldKind kind = kindOf(index);
    return kind == FieldKind::Integer || kind == FieldKind::LongInt || kind == FieldKind::Float;
}
} // namespace

bool DataGridDelegate::isDateEditor(const QObject* editor)
{
    return editor && editor->property(kDateEditor).toBool();
}

bool DataGridDelegate::dateFromText(const QString& text, QVariant* value)
{
    const QString t = text.trimmed();
    // Empty or blank text is a valid answer: it gives a null that still carries the QDateTime
    // type, so a date can be cleared. On a false return *value is left as it was.
    if (t.isEmpty()) {
        *value = QVariant(QMetaType(QMetaType::QDateTime));
        return true;
    }
    const std::optional<QDate> day = typedJalaliDate(t);
    if (!day) return false;
    *value = QDateTime(*day, QTime(0, 0));
    return true;
}

QWidget* DataGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    // The field kind picks the editor, and the later steps depend on that choice: date editors are
    // known by their mark, other line edits by their class, and whatever is left goes to the base
    // class.
    const FieldKind kind = kindOf(index);
    if (kind == FieldKind::DateTime) {
        auto* edit = new QLineEdit(parent);
        edit->setProperty(kDateEditor, true);
        edit->setLayoutDirection(Qt::LeftToRight);
        // Ten characters are just enough for a full date with four-digit year and two separators,
        // such as 1403/05/17.
        edit->setMaxLength(10);
        edit->setFrame(false);
        return edit;
    }
    if (kind == FieldKind::Boolean || kind == FieldKind::Blob)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // Both patterns also match unfinished input such as "-" or an empty text, so typing can begin;
    // the real one takes "12." and ".5" as well. Whether the finished text is a value is decided
    // by parseFieldText in setModelData.
    static const QRegularExpression integer(QStringLiteral("-?\\d*"));
    static const QRegularExpression real(QStringLiteral("-?\\d*([.]\\d*)?"));
    if (kind == FieldKind::Integer || kind == FieldKind::LongInt)
        edit->setValidator(new QRegularExpressionValidator(integer, edit));
    else if (kind == FieldKind::Float)
        edit->setValidator(new QRegularExpressionValidator(real, edit));
    else
        limitTextLength(edit, index.data(DataSetModel::FieldSizeRole).toInt());
    // The cast gives null when the view's model is of another class, and the Latin setting is then
    // skipped. The column is checked against the field count before field() is asked for it.
    const auto* model = qobject_cast<const DataSetModel*>(index.model());
    if (model && model->dataSet() && index.column() < model->dataSet()->fieldCount() &&
        latinFields.contains(model->dataSet()->field(index.column()).name, Qt::CaseInsensitive)) {
        edit->setLayoutDirection(Qt::LeftToRight);
        platform::KeyboardLayout::keepLatin(edit);
    }
    return edit;
}

void DataGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (isDateEditor(editor)) {
        const QDateTime dt = index.data(DataSetModel::ValueRole).toDateTime();
        static_cast<QLineEdit*>(editor)->setText(dt.isValid() ? DateTimeToJalali(dt.date())
                                                              : QString());
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Plain text of the value, without the locale's number grouping.
        const QVariant v = index.data(DataSetModel::ValueRole);
        // The editor is filled from ValueRole and not from the painted text, so the direction
        // marks added for display don't get into what the user edits.
        edit->setText(v.isNull() ? QString() : fieldDisplayText(kindOf(index), v));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DataGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    if (isDateEditor(editor)) {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        QVariant value;
        if (!dateFromText(text, &value)) {
            // The editor is already being left here, so the text travels with a persistent index,
            // which still finds the cell if rows move before the receiver uses it.
            emit invalidDateLeft(QPersistentModelIndex(index), text);
            return;
        }
        // An untouched date keeps its time of day.
        const QDateTime old = index.data(DataSetModel::ValueRole).toDateTime();
        // With 14:30 stored on a day, the editor shows just the day and reads back as midnight;
        // returning here keeps the 14:30. A cleared text gives an invalid date, which differs from
        // a valid old one, so clearing still reaches setData.
        if (old.isValid() && value.toDateTime().date() == old.date()) return;
        model->setData(index, value);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        QVariant value;
        // Text that doesn't parse is dropped and the model keeps its old value.
        if (!parseFieldText(kindOf(index), edit->text(), &value)) return;
        model->setData(index, value);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool DataGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    // The message about a refused date takes the focus for a moment; the editor stays.
    if (m_refusing && event->type() == QEvent::FocusOut) return true;
    // The base filter would commit and close the editor on these keys, so a date is tested first;
    // a valid one falls through to the base class and is stored as usual.
    if (isDateEditor(object) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
            key == Qt::Key_Backtab) {
            QVariant value;
            if (!dateFromText(static_cast<QLineEdit*>(object)->text(), &value)) {
                // Directly connected slots run inside the emit. If one opens a message box, the
                // editor gets a FocusOut, which the base class would take as a reason to commit
                // and close; the flag holds it back for just that time.
                m_refusing = true;
                emit refused(invalidDateMessage());
                m_refusing = false;
                static_cast<QWidget*>(object)->setFocus();
                return true; // the editor stays open
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void DataGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The test for U+2066 avoids a second pair of marks when displayText has already isolated the
    // text, as LeftToRightTextDelegate does.
    if (isNumber(index) && !option->text.isEmpty() && option->text.front() != QChar(0x2066))
        option->text = LeftToRightTextDelegate::isolated(option->text);
}

void DataGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    if (!isNumber(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A number stands at the side of its cell next to the neighbouring column's text: the cell
    // is painted whole and the number is drawn further in, so the two never touch.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    // First pass: the cell without its text, over the full rectangle, so background, selection and
    // focus frame reach the edges.
    QStyleOptionViewItem ground = cell;
    ground.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, view);
    if (cell.text.isEmpty()) return;
    QStyleOptionViewItem text = cell;
    // Second pass: the text alone in a rectangle 5 pixels narrower on each side, so a cell 100
    // wide leaves 90. Focus, background, icon and check box are taken out because the first pass
    // drew them and they would appear again at the inset. The selected state stays, so the number
    // keeps its selected text colour.
    text.rect = cell.rect.adjusted(kNumberPadding, 0, -kNumberPadding, 0);
    text.state &= ~QStyle::State_HasFocus;
    text.backgroundBrush = Qt::NoBrush;
    text.features &= ~QStyleOptionViewItem::Alternate;
    text.icon = QIcon();
    text.features &=
        ~(QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator);
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, view);
}

QSize DataGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the 5 + 5 pixels that paint takes away, so a column sized to its contents doesn't cut
    // its numbers short.
    if (isNumber(index)) size.rwidth() += 2 * kNumberPadding;
    return size;
}

QString LeftToRightTextDelegate::isolated(const QString& text)
{
    // Marks around an empty text would make it non-empty and defeat the isEmpty tests in
    // initStyleOption and paint.
    if (text.isEmpty()) return text;
    return QChar(0x2066) + text + QChar(0x2069);
}

QString LeftToRightTextDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    return isolated(DataGridDelegate::displayText(value, locale));
}
