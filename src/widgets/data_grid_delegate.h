#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Cell editors of the data grid: a date cell is edited as Jalali text and stored as the
// Gregorian day; a text that is no Jalali date is refused with a Persian message and the cell
// stays in edit. Numbers accept only what their kind can hold.
class DataGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Room between a number and the edges of its cell, past the style's own margin.
    static constexpr int kNumberPadding = 5;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // The value a date editor's text stands for: a null date for empty text; false when the
    // text is no Jalali date.
    static bool dateFromText(const QString& text, QVariant* value);

    // Fields whose text editors are left to right and always type Latin.
    QStringList latinFields;

signals:
    // A date editor was closed (focus moved away) with a text that is no date; the value was
    // kept and the grid brings the editor back.
    void invalidDateLeft(const QPersistentModelIndex& index, const QString& text) const;
    void refused(const QString& message) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    // A number is drawn as one left-to-right run, so "-0.50" keeps its sign in front.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static bool isDateEditor(const QObject* editor);

    bool m_refusing = false;
};

// A column of codes such as "600-1" in a right-to-left view: the text is shown as one
// left-to-right run (isolated between U+2066 and U+2069), so it reads as typed. Set it for
// the column with setItemDelegateForColumn.
class LeftToRightTextDelegate : public DataGridDelegate
{
    Q_OBJECT

public:
    using DataGridDelegate::DataGridDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    // The text as it is drawn: isolated left to right; an empty text stays empty.
    static QString isolated(const QString& text);
};
