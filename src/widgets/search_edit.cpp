/*
 * Turns the text of a search box into a row filter on its grid's data set. The box resolves its
 * column to a field name as soon as both grid and column are known, and applyFilter tries again if
 * that has not succeeded. In character mode each text change filters at once; in return mode a key
 * press does. Boxes of one group share no state: whichever box filters collects the texts of the
 * others.
 */
#include "widgets/search_edit.h"

#include "core/search_criteria.h"
#include "widgets/data_grid.h"
#include "widgets/keyboard_layout.h"
#include "widgets/keyboard_service.h"

#include <QKeyEvent>

TndSearchEdit::TndSearchEdit(QWidget* parent)
    : QLineEdit(parent), m_returnColor(palette().color(QPalette::ToolTipBase)),
      m_normalColor(palette().color(QPalette::Base))
{
    setLayoutDirection(Qt::RightToLeft);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_keyFilter != kfCharacter) return;
        showModeColor();
        applyFilter();
    });
}

void TndSearchEdit::setGridFind(DataGrid* grid)
{
    m_grid = grid;
    m_bound = false;
    bindField();
}

void TndSearchEdit::setCol(int col)
{
    m_col = col;
    m_bound = false;
    bindField();
}

// Columns count from 1, so column 1 is field 0. Without a data set, or out of range, the box stays
// unbound and applyFilter retries.
void TndSearchEdit::bindField()
{
    if (!m_grid || !m_grid->dataSet()) return;
    DataSet* ds = m_grid->dataSet();
    const int column = m_col - 1;
    if (column < 0 || column >= ds->fieldCount()) return;
    m_field = ds->field(column).name;
    m_bound = true;
}

void TndSearchEdit::setKeyFilter(TKeyFilter mode)
{
    m_keyFilter = mode;
    showModeColor();
}

void TndSearchEdit::setNormalColor(const QColor& color)
{
    m_normalColor = color;
    showModeColor();
}

void TndSearchEdit::showModeColor()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, m_keyFilter == kfReturn ? m_returnColor : m_normalColor);
    setPalette(p);
}

void TndSearchEdit::applyFilter()
{
    if (!m_grid || !m_grid->dataSet()) return;
    if (!m_bound) bindField();
    DataSet* ds = m_grid->dataSet();
    if (!ds->isActive()) return;
    QList<QPair<QString, QString>> criteria;
    if (m_filterType == ftGroup) {
        // Searches the whole window, this box included. Empty boxes add no condition: with "ab" in
        // one box and "12" in another of five, two criteria result.
        for (TndSearchEdit* box : window()->findChildren<TndSearchEdit*>()) {
            if (box->m_grid != m_grid || box->m_filterType != ftGroup || box->text().isEmpty())
                continue;
            if (!box->m_bound) box->bindField();
            criteria.append({box->m_field, box->text()});
        }
    } else if (!text().isEmpty()) {
        criteria.append({m_field, text()});
    }
    // One pass over the rows: a pending edit is settled before the test changes.
    m_grid->guarded([&] {
        ds->checkBrowseMode();
        // Replaces the set's former row test, so the criteria must hold every condition that is to
        // remain.
        ds->filterRecord = searchBoxFilter(*ds, criteria);
        ds->setFiltered(true);
    });
}

void TndSearchEdit::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+1 switches between the two modes and is not typed into the box.
    if (event->key() == Qt::Key_1 && (event->modifiers() & Qt::ControlModifier)) {
        setKeyFilter(m_keyFilter == kfCharacter ? kfReturn : kfCharacter);
        return;
    }
    if (m_keyFilter == kfReturn) {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter filters and then still reaches the line edit; F7 stops here. With the F7 option
        // on, Enter does not filter.
        if ((enter && !m_f7) || (event->key() == Qt::Key_F7 && m_f7)) {
            applyFilter();
            if (!enter) return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

platform::KeyboardLayout* TndSearchEdit::keyboard() const
{
    return m_keyboard ? m_keyboard : foundation::applicationKeyboard();
}

void TndSearchEdit::focusInEvent(QFocusEvent* event)
{
    // Default leaves the keyboard layout as the user has it.
    if (platform::KeyboardLayout* kb = keyboard(); kb && m_language != Default)
        kb->activate(m_language == English ? platform::KeyboardLanguage::Latin
                                           : platform::KeyboardLanguage::Persian);
    showModeColor();
    QLineEdit::focusInEvent(event);
}
