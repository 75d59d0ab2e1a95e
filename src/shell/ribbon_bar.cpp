/*
 * Builds a ribbon out of a tab widget: pages hold framed groups, and each group holds a toolbar
 * with a title below it. Callers add pages, then groups, then actions on the returned toolbars,
 * and call updateVisibility() once the actions or their visibility have changed. That pass hides
 * groups with nothing to show and tabs with no shown group or no permission. A page's index in
 * m_pages is also its tab index, and the methods rely on that match. Folding only limits the
 * height of the tab widget, so pages and groups keep their state.
 */
#include "shell/ribbon_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell
{

// Separators do not count, so a list of separators alone, like an empty list, gives false.
bool anyVisible(const QList<QAction*>& actions)
{
    for (const QAction* a : actions)
        if (a->isVisible() && !a->isSeparator()) return true;
    return false;
}

RibbonBar::RibbonBar(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabWidget(this)), m_appButton(new QToolButton(this)),
      m_quick(new QToolBar(this)), m_caption(new QLabel(this))
{
    setObjectName(QStringLiteral("AdvToolBarPager1"));
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // the application button and the quick-access bar lead the row of tabs, the caption ends it
    auto* lead = new QWidget(this);
    auto* leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(0);
    m_appButton->setObjectName(QStringLiteral("applicationButton"));
    m_appButton->setText(QStringLiteral("☰"));
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setAutoRaise(true);
    m_quick->setObjectName(QStringLiteral("quickAccessBar"));
    m_quick->setIconSize(QSize(16, 16));
    m_quick->setToolButtonStyle(Qt::ToolButtonTextOnly);
    leadRow->addWidget(m_appButton);
    leadRow->addWidget(m_quick);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setContentsMargins(8, 0, 8, 0);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_tabs->setDocumentMode(true);
    m_tabs->setCornerWidget(lead, Qt::TopLeftCorner);
    m_tabs->setCornerWidget(m_caption, Qt::TopRightCorner);
    // The tab bar gets the double clicks itself, so the ribbon has to watch them through a filter
    // to fold and unfold.
    m_tabs->tabBar()->installEventFilter(this);
    layout->addWidget(m_tabs);
    setStyleSheet(QStringLiteral("QFrame#ribbonGroup { border-left: 1px solid #b8c8dc; }"
                                 "QLabel#ribbonGroupTitle { color: #3b4f6b; }"
                                 "QToolBar { border: none; padding: 0px; }"
                                 "QToolButton { padding: 0px 6px; }"
                                 "QTabBar::tab { padding: 2px 12px; }"));
}

void RibbonBar::setFolded(bool folded)
{
    // Without a real change nothing is emitted, so listeners that set the same state again cause
    // no loop.
    if (folded == m_folded) return;
    m_folded = folded;
    // folded, the tabs keep only the height of their row
    m_tabs->setMaximumHeight(folded ? m_tabs->tabBar()->sizeHint().height() : QWIDGETSIZE_MAX);
    updateGeometry();
    emit foldedChanged(folded);
}

// A left double click on a tab folds or unfolds the ribbon and is consumed. On the empty part of
// the row tabAt() gives -1, and the event goes on as usual.
bool RibbonBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabs->tabBar() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        if (click->button() == Qt::LeftButton &&
            m_tabs->tabBar()->tabAt(click->position().toPoint()) >= 0) {
            toggleFolded();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns the index that addGroup() expects. Tab and page entry are appended together, which keeps
// both numberings equal. The stretch added here stays last in the row and pushes the groups to the
// leading side.
int RibbonBar::addPage(const QString& title)
{
    auto* widget = new QWidget(m_tabs);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    row->addStretch();
    m_tabs->addTab(widget, title);
    m_pages.append({widget, title, {}, true});
    return int(m_pages.size()) - 1;
}

// The page must be an index returned by addPage(), as it is used unchecked. The toolbar comes back
// empty for the caller to fill.
QToolBar* RibbonBar::addGroup(int page, const QString& title)
{
    Page& p = m_pages[page];
    auto* frame = new QFrame(p.widget);
    frame->setObjectName(QStringLiteral("ribbonGroup"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* bar = new QToolBar(frame);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The title is kept on the toolbar too, because shownGroups() reads it from there.
    bar->setWindowTitle(title);
    column->addWidget(bar);
    auto* label = new QLabel(title, frame);
    label->setObjectName(QStringLiteral("ribbonGroupTitle"));
    label->setAlignment(Qt::AlignCenter);
    // the title in a smaller type, so that the buttons keep the height
    QFont small = label->font();
    // A 10 point font becomes 8 point.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    label->setFont(small);
    column->addWidget(label);
    auto* row = static_cast<QHBoxLayout*>(p.widget->layout());
    // Inserts before the closing stretch: on a new page count() is 1, so the first group goes to
    // 0, and the second to 1.
    row->insertWidget(row->count() - 1, frame);
    p.groups.append({frame, bar});
    return bar;
}

// Returns the action that the toolbar makes for the button. Show or hide the drop-down through
// this action, since updateVisibility() looks at actions and not at buttons. The button does not
// take ownership of the menu.
QAction* RibbonBar::addDropDown(QToolBar* group, const QString& caption, QMenu* menu)
{
    auto* button = new QToolButton(group);
    button->setText(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return group->addWidget(button);
}

// Permission is stored apart from visibility, so an allowed page still stays hidden while its
// groups are all empty.
void RibbonBar::setPageAllowed(const QString& title, bool allowed)
{
    for (Page& p : m_pages)
        if (p.title == title) p.allowed = allowed;
    updateVisibility();
}

void RibbonBar::setCurrentPage(const QString& title)
{
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].title == title) m_tabs->setCurrentIndex(i);
}

// A group with only hidden actions loses its frame, and a page needs at least one shown group.
// With two groups, one of them empty, the tab stays and only the empty frame goes.
void RibbonBar::updateVisibility()
{
    for (int i = 0; i < m_pages.size(); ++i) {
        bool any = false;
        for (const Group& g : m_pages[i].groups) {
            const bool shown = anyVisible(g.bar->actions());
            g.frame->setVisible(shown);
            any = any || shown;
        }
        m_tabs->setTabVisible(i, any && m_pages[i].allowed);
    }
}

// Answers for the first page with this title; an unknown title counts as not shown.
bool RibbonBar::isPageShown(const QString& title) const
{
    for (int i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].title == title) return m_tabs->isTabVisible(i);
    return false;
}

// Tests isHidden() rather than isVisible(), because a group on a page that is not current is not
// visible although nobody has hidden it.
QStringList RibbonBar::shownGroups(const QString& page) const
{
    QStringList titles;
    for (const Page& p : m_pages)
        if (p.title == page)
            for (const Group& g : p.groups)
                if (!g.frame->isHidden()) titles << g.bar->windowTitle();
    return titles;
}

} // namespace shell
