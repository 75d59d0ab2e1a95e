/*
 * Implements two lookup controls, a drop-down and an open list, that share a scheme: a
 * LookupBinding holds the key, and a DataSetModel feeds the rows of the list data set to the view.
 * The binding's listChanged rebuilds the model and its keyValueChanged moves the current row to
 * match the key. In the other direction, keys, clicks and the search dialog turn a row into a key
 * and hand it to the binding or the data set. The m_syncing flag marks row changes made by the
 * code itself, so that they are not taken for the user's choice.
 */
#include "widgets/lookup_combo.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/data_set_model.h"
#include "widgets/search_dialog.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace
{

// Keeps the combo's text clear of the search button beside the drop-down button.
class LookupComboStyle : public QProxyStyle
{
public:
    // Shortens the edit field by 16 + 2 = 18 pixels on the side where the buttons are: a field
    // from 0 to 99 ends at 81 left to right, or starts at 18 right to left. The test is isHidden,
    // not isVisible, so the answer is also right before the combo's window is shown.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
        const auto* combo = qobject_cast<const TFarsiADODBLookupComboBox*>(widget);
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField &&
            !(combo && combo->searchButton()->isHidden())) {
            const int gap = TFarsiADODBLookupComboBox::kSearchButtonWidth + 2;
            if (option->direction == Qt::RightToLeft)
                r.setLeft(r.left() + gap);
            else
                r.setRight(r.right() - gap);
        }
        return r;
    }
};

// Other modifiers held together with Ctrl do not matter, so Ctrl+Shift+Backspace clears too.
bool isClearKey(const QKeyEvent* e)
{
    return (e->modifiers() & Qt::ControlModifier) &&
           (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_F8);
}

// Typed-character search over the shown field of a text list; true when the key was taken.
bool searchTyped(LookupBinding* binding, IncrementalSearch& search, QKeyEvent* e)
{
    // Both keys drop the text collected so far, but Escape is reported as not taken and goes on to
    // the base class.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
        search.clear();
        return e->key() == Qt::Key_Backspace;
    }
    const QString typed = e->text();
    // Enter, Tab, arrows and shortcuts carry no single printable character, so they are left to
    // the caller's other handling.
    if (typed.size() != 1 || typed.at(0).unicode() < 32 ||
        (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    DataSet* list = binding->listSource();
    const QString shown = binding->shownField();
    // The key is still taken when no search is possible; otherwise Qt's own keyboard search would
    // move the row.
    if (!binding->canChangeValue() || !list || !list->hasField(shown) ||
        list->fieldByName(shown).kind != FieldKind::Text)
        return true;
    const QString text = search.add(typed.at(0), QDateTime::currentMSecsSinceEpoch());
    if (text.isEmpty()) return true;
    const int row = findRowStartingWith(*list, shown, text);
    try {
        // With no matching row the value stays as it is and the key still counts as taken.
        if (row >= 0) binding->chooseKey(binding->keyAt(row));
    } catch (...) {
        // the data set refused the edit; the control shows the stored key again
    }
    return true;
}

} // namespace

TFarsiADODBLookupComboBox::TFarsiADODBLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_binding(new LookupBinding(this)), m_searchButton(new QToolButton(this))
{
    // setStyle does not take ownership, so the combo is made the style's parent. The call also
    // sends a StyleChange event, which runs placeSearchButton, so the button must already exist;
    // the initializer list creates it.
    auto* style = new LookupComboStyle;
    style->setParent(this);
    setStyle(style);
    resize(145, sizeHint().height());
    setMaxVisibleItems(7);
    m_searchButton->setText(QStringLiteral("..."));
    QFont small = font();
    small.setPointSize(6);
    m_searchButton->setFont(small);
    // A click on the button leaves the focus where it is, so typing goes on in the combo.
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    m_searchButton->setCursor(Qt::ArrowCursor);
    connect(m_searchButton, &QToolButton::clicked, this, &TFarsiADODBLookupComboBox::openSearch);
    connect(m_binding, &LookupBinding::listChanged, this, &TFarsiADODBLookupComboBox::rebuildModel);
    connect(m_binding, &LookupBinding::keyValueChanged, this,
            &TFarsiADODBLookupComboBox::syncFromKey);
    connect(m_binding, &LookupBinding::chosen, this, &TFarsiADODBLookupComboBox::OnClick);
    // Qt emits activated for the user's choices and not for setCurrentIndex, so syncFromKey does
    // not come back through here.
    connect(this, &QComboBox::activated, this, &TFarsiADODBLookupComboBox::onActivated);
    // the open list takes the keys: F11 there is the combo's too
    view()->installEventFilter(this);
    placeSearchButton();
    showSearchButton();
}

void TFarsiADODBLookupComboBox::setReadOnly(bool readOnly)
{
    // The flag is a plain field that sends no signal, so the button is refreshed by hand.
    m_binding->readOnly = readOnly;
    showSearchButton();
}

void TFarsiADODBLookupComboBox::showSearchButton()
{
    // a button that would open nothing is not shown
    const bool answers = m_binding->listSource() && m_binding->canChangeValue();
    // The two values are equal just when the button is in the wrong state. The repaint is needed
    // because the style gives the text more or less room with the button.
    if (answers == m_searchButton->isHidden()) {
        m_searchButton->setHidden(!answers);
        update();
    }
}

void TFarsiADODBLookupComboBox::rebuildModel()
{
    DataSet* list = m_binding->listSource();
    if (!m_model || m_model->dataSet() != list) {
        m_syncing = true;
        QAbstractItemModel* old = m_model;
        m_model = list ? new DataSetModel(list, this) : nullptr;
        // QComboBox does not accept a null model, so an empty one is set when there is no list.
        setModel(m_model ? static_cast<QAbstractItemModel*>(m_model)
                         : new QStandardItemModel(this));
        delete old;
        m_syncing = false;
        // Queued, so the row is set again after the reset has been handled by everything connected
        // to it.
        if (m_model)
            connect(m_model, &QAbstractItemModel::modelReset, this,
                    &TFarsiADODBLookupComboBox::syncFromKey, Qt::QueuedConnection);
    }
    if (list && list->isActive()) {
        const int column = list->fieldIndex(m_binding->shownField());
        // A shown field that the list does not have leaves the previous column in place.
        if (column >= 0) setModelColumn(column);
    }
    syncFromKey();
}

// Makes the combo show the binding's key. A key found in no row gives a negative row, which leaves
// the combo without a current item.
void TFarsiADODBLookupComboBox::syncFromKey()
{
    showSearchButton();
    if (!m_model) {
        setCurrentIndex(-1);
        return;
    }
    const int row = m_binding->rowOfKey(m_binding->keyValue());
    // The row has to be in the model before it can become current, since setCurrentIndex falls
    // back to no item for a row the model does not hold.
    if (row >= 0) m_model->ensureFetched(row);
    m_syncing = true;
    setCurrentIndex(row);
    m_syncing = false;
    update();
}

void TFarsiADODBLookupComboBox::onActivated(int row)
{
    if (m_syncing) return;
    // Qt has already moved to the picked row by now, so the stored key's row is put back.
    if (!m_binding->canChangeValue()) {
        syncFromKey();
        return;
    }
    ChooseKey(m_binding->keyAt(row));
}

// A null QVariant clears the value. Exceptions end here and do not reach the caller, which sees
// the old row again.
void TFarsiADODBLookupComboBox::ChooseKey(const QVariant& key)
{
    try {
        m_binding->chooseKey(key);
    } catch (...) {
        syncFromKey(); // the data set refused the edit
    }
}

void TFarsiADODBLookupComboBox::openSearch()
{
    DataSet* list = m_binding->listSource();
    // A value that cannot be changed cannot be changed through the dialog either.
    if (!list || !m_binding->canChangeValue()) return;
    QString key;
    {
        // The inner block destroys the dialog before syncFromKey looks for the key's row.
        TFarsiSearchDLG dlg(this);
        const QString shown = m_binding->shownField();
        const QString keyField = m_binding->keyField();
        if (list->tag() != 0) {
            dlg.ShowForSource(list, shown, keyField);
        } else {
            // a list the dictionary does not describe shows its code and text
            const int at = list->fieldIndex(shown);
            // The field's title serves as heading unless it is empty or merely repeats the field
            // name; a field NAME titled NAME gets the general heading.
            const QString title = at >= 0 ? list->field(at).title : QString();
            dlg.ShowWithColumns(list, shown, keyField, {keyField, shown},
                                {QStringLiteral("کد"), title.isEmpty() || title == shown
                                                           ? QStringLiteral("عنوان")
                                                           : title});
        }
        key = dlg.SelectedKey;
    }
    syncFromKey(); // the dialog filtered the list while it was open
    // An empty key or "0" counts as no choice, and the value is kept.
    if (key.isEmpty() || key == QLatin1String("0")) return;
    DataSet* data = m_binding->dataSource();
    if (data && !m_binding->masterField().isEmpty()) {
        try {
            // Only a browsing data set is switched to editing; one already in another state is
            // written to as it is. OnClick is emitted here because this path does not go through
            // chooseKey.
            if (data->state() == DataSetState::Browse) data->edit();
            data->setText(m_binding->masterField(), key);
            emit OnClick();
        } catch (...) {
            syncFromKey();
        }
        return;
    }
    // Without a data set the key's text is turned back into a key value and kept by the binding.
    if (!data) ChooseKey(m_binding->keyOfText(key));
}

void TFarsiADODBLookupComboBox::showPopup()
{
    // Emitted before the list opens, so a directly connected handler can still prepare the rows.
    emit OnDropDown();
    QComboBox::showPopup();
}

void TFarsiADODBLookupComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit OnCloseUp();
}

// The order matters: the clearing keys are tested before searchTyped, which would otherwise take
// Ctrl+Backspace as a plain Backspace. What is left goes to QComboBox, whose own row moves come
// back through onActivated.
void TFarsiADODBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        openSearch();
        return;
    }
    if (isClearKey(event)) {
        if (m_binding->canChangeValue()) ChooseKey(QVariant());
        return;
    }
    // Unlike the fixed clear keys, this shortcut clears only when a data set is bound; the key is
    // swallowed either way.
    if (!m_nullValueKey.isEmpty() && QKeySequence(event->keyCombination()) == m_nullValueKey) {
        DataSet* data = m_binding->dataSource();
        if (data && m_binding->canChangeValue()) ChooseKey(QVariant());
        return;
    }
    if (searchTyped(m_binding, m_search, event)) return;
    const bool move = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                      event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
                      event->key() == Qt::Key_Home || event->key() == Qt::Key_End;
    // Stops the row from moving while the value is locked. Alt+Down still passes, so the list can
    // be opened and looked at.
    if (move && !(event->modifiers() & Qt::AltModifier) && !m_binding->canChangeValue()) return;
    // Up and Down from a key that is not in the list start at the list's first row.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        !(event->modifiers() & Qt::AltModifier) && currentIndex() < 0 && count() > 0) {
        ChooseKey(m_binding->keyAt(0));
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool TFarsiADODBLookupComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F11 && key->modifiers() == Qt::NoModifier) {
            // the list closes first; the search opens once the key is done with
            hidePopup();
            QMetaObject::invokeMethod(this, &TFarsiADODBLookupComboBox::openSearch,
                                      Qt::QueuedConnection);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TFarsiADODBLookupComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    placeSearchButton();
}

void TFarsiADODBLookupComboBox::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    // Either change can move the drop-down arrow, and the button is placed relative to it.
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::StyleChange)
        placeSearchButton();
}

// Leaves one free pixel between button and arrow. Left to right, an arrow starting at 125 gives x
// = 125 - 1 - 16 = 108, so the button covers 108 to 123; right to left, an arrow ending at 19
// gives x = 21.
void TFarsiADODBLookupComboBox::placeSearchButton()
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    const int x = layoutDirection() == Qt::RightToLeft ? arrow.right() + 2
                                                       : arrow.left() - 1 - kSearchButtonWidth;
    m_searchButton->setGeometry(x, 1, kSearchButtonWidth, height() - 2);
}

// ---- list box ----

TFarsiADODBLookupListBox::TFarsiADODBLookupListBox(QWidget* parent)
    : QListView(parent), m_binding(new LookupBinding(this))
{
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    resize(121, height());
    setRowCount(7);
    connect(m_binding, &LookupBinding::listChanged, this, &TFarsiADODBLookupListBox::rebuildModel);
    connect(m_binding, &LookupBinding::keyValueChanged, this,
            &TFarsiADODBLookupListBox::syncFromKey);
    connect(m_binding, &LookupBinding::chosen, this, &TFarsiADODBLookupListBox::OnClick);
}

// Counts below 1 become 1. With a font height of 16 and a frame of 1, seven rows give 7 * 18 + 2 =
// 128 pixels.
void TFarsiADODBLookupListBox::setRowCount(int rows)
{
    m_rowCount = qMax(1, rows);
    const int rowHeight = fontMetrics().height() + 2;
    setFixedHeight(m_rowCount * rowHeight + 2 * frameWidth());
}

void TFarsiADODBLookupListBox::rebuildModel()
{
    DataSet* list = m_binding->listSource();
    if (!m_model || m_model->dataSet() != list) {
        m_syncing = true;
        QAbstractItemModel* old = m_model;
        m_model = list ? new DataSetModel(list, this) : nullptr;
        setModel(m_model);
        // Deleted after setModel, so the view does not hold a destroyed model; a list view accepts
        // null, so no empty model is needed.
        delete old;
        m_syncing = false;
        if (m_model)
            connect(m_model, &QAbstractItemModel::modelReset, this,
                    &TFarsiADODBLookupListBox::syncFromKey, Qt::QueuedConnection);
    }
    if (list && list->isActive()) {
        const int column = list->fieldIndex(m_binding->shownField());
        if (column >= 0) setModelColumn(column);
    }
    syncFromKey();
}

void TFarsiADODBLookupListBox::syncFromKey()
{
    if (!m_model) return;
    const int row = m_binding->rowOfKey(m_binding->keyValue());
    if (row >= 0) m_model->ensureFetched(row);
    // The flag makes currentChanged ignore this move; without it, showing a key would write it
    // back as a choice.
    m_syncing = true;
    setCurrentIndex(row >= 0 ? m_model->index(row, modelColumn()) : QModelIndex());
    if (row < 0) clearSelection();
    m_syncing = false;
}

// Each move of the current row, by mouse or key, is a choice here. Putting the old row back is
// queued, because the view is still in the middle of changing its current row.
void TFarsiADODBLookupListBox::currentChanged(const QModelIndex& current,
                                              const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (m_syncing || !current.isValid()) return;
    if (!m_binding->canChangeValue()) {
        QMetaObject::invokeMethod(this, &TFarsiADODBLookupListBox::syncFromKey,
                                  Qt::QueuedConnection);
        return;
    }
    try {
        m_binding->chooseKey(m_binding->keyAt(current.row()));
    } catch (...) {
        QMetaObject::invokeMethod(this, &TFarsiADODBLookupListBox::syncFromKey,
                                  Qt::QueuedConnection);
    }
}

void TFarsiADODBLookupListBox::keyPressEvent(QKeyEvent* event)
{
    if (isClearKey(event)) {
        try {
            if (m_binding->canChangeValue()) m_binding->chooseKey(QVariant());
        } catch (...) {
            syncFromKey();
        }
        return;
    }
    // Arrow keys pass on to QListView even when the value is locked; currentChanged then undoes
    // the move.
    if (searchTyped(m_binding, m_search, event)) return;
    QListView::keyPressEvent(event);
}
