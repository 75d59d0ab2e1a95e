/*
 * Builds a column of titled command groups and the dock that folds it away. A group is a header
 * button followed by a body widget, both found by title, and a click on the header shows its body
 * and hides the others. A group must be added before its items. Queries about items go by each
 * button's own hidden flag, so they answer for closed groups too. The dock takes its open width
 * from the bar's preferredWidth.
 */
#include "shell/side_group_bar.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell
{

namespace
{
QToolButton* itemButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // The style sheet in setSecondStyle selects items by this name.
    button->setObjectName(QStringLiteral("sideItem"));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}
} // namespace

SideGroupBar::SideGroupBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("RzGroupBar1"));
    setLayoutDirection(Qt::RightToLeft);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(1);
    // This stretch stays last and pushes the groups to the top; addGroup inserts in front of it.
    m_layout->addStretch();
    setSecondStyle(false);
}

// The first group with the title is returned, or null. The pointer leads into m_groups, so it must
// not be kept across an addGroup, which may move the entries.
SideGroupBar::Group* SideGroupBar::group(const QString& title)
{
    for (Group& g : m_groups)
        if (g.title == title) return &g;
    return nullptr;
}

const SideGroupBar::Group* SideGroupBar::group(const QString& title) const
{
    for (const Group& g : m_groups)
        if (g.title == title) return &g;
    return nullptr;
}

void SideGroupBar::addGroup(const QString& title)
{
    auto* header = new QToolButton(this);
    header->setObjectName(QStringLiteral("sideGroupHeader"));
    header->setText(title);
    header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("sideGroupBody"));
    auto* items = new QVBoxLayout(body);
    items->setContentsMargins(4, 4, 4, 4);
    items->setSpacing(0);
    body->hide();
    // The place just before the stretch: the first group sees a count of 1 and takes 0 and 1, the
    // second sees 3 and takes 2 and 3.
    const int at = m_layout->count() - 1;
    m_layout->insertWidget(at, header);
    m_layout->insertWidget(at + 1, body);
    // Captures the title rather than a Group pointer, which a later append could leave dangling.
    connect(header, &QToolButton::clicked, this, [this, title] { openGroup(title); });
    m_groups.append({title, header, body, items});
}

// The title must belong to a group already added; the lookup's result is used unchecked, here and
// in addDropDown and addSeparator.
void SideGroupBar::addAction(const QString& title, QAction* action)
{
    Group* g = group(title);
    QToolButton* button = itemButton(g->body);
    button->setDefaultAction(action);
    // A tool button takes text and enabled state from its default action but not its visibility,
    // so that is copied by hand: once now, then at each change. The button is the connection's
    // context, so the link ends with it.
    const auto follow = [button, action] { button->setVisible(action->isVisible()); };
    follow();
    connect(action, &QAction::changed, button, follow);
    g->items->addWidget(button);
}

// The button does not take ownership of the menu, so the caller keeps it alive. Having no default
// action, the button counts in hasVisibleItems but is left out of shownActions.
QToolButton* SideGroupBar::addDropDown(const QString& title, const QString& caption, QMenu* menu)
{
    Group* g = group(title);
    QToolButton* button = itemButton(g->body);
    button->setText(caption);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    g->items->addWidget(button);
    return button;
}

void SideGroupBar::addSeparator(const QString& title)
{
    Group* g = group(title);
    auto* line = new QFrame(g->body);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    g->items->addWidget(line);
}

void SideGroupBar::setGroupVisible(const QString& title, bool visible)
{
    if (Group* g = group(title)) {
        g->header->setVisible(visible);
        // Hiding a group also closes it; showing it again brings back the header only, and the
        // body waits for openGroup.
        if (!visible) g->body->hide();
    }
}

bool SideGroupBar::isGroupVisible(const QString& title) const
{
    const Group* g = group(title);
    // isHidden tells what was set on the header itself, so the answer holds even before the window
    // is shown; isVisible would be false then.
    return g && !g->header->isHidden();
}

bool SideGroupBar::hasVisibleItems(const QString& title) const
{
    const Group* g = group(title);
    if (!g) return false;
    // Separators are frames, not tool buttons, so a group left with nothing but lines has no
    // visible items.
    for (const QToolButton* b : g->body->findChildren<QToolButton*>())
        if (!b->isHidden()) return true;
    return false;
}

QStringList SideGroupBar::groupTitles() const
{
    QStringList titles;
    for (const Group& g : m_groups)
        titles << g.title;
    return titles;
}

QList<QAction*> SideGroupBar::shownActions(const QString& title) const
{
    QList<QAction*> actions;
    if (const Group* g = group(title))
        for (const QToolButton* b : g->body->findChildren<QToolButton*>())
            if (!b->isHidden() && b->defaultAction()) actions << b->defaultAction();
    return actions;
}

// The widest header or body plus the side margins: a header of 120 and a body of 150 give 150 + 2
// + 2 = 154.
int SideGroupBar::preferredWidth() const
{
    int width = 0;
    for (const Group& g : m_groups)
        width = qMax(width, qMax(g.header->sizeHint().width(), g.body->sizeHint().width()));
    const QMargins m = m_layout->contentsMargins();
    return width + m.left() + m.right();
}

// Clicking the header of an open group leaves it open. An unknown title, or that of a hidden
// group, closes them all.
void SideGroupBar::openGroup(const QString& title)
{
    for (Group& g : m_groups)
        g.body->setVisible(g.title == title && !g.header->isHidden());
}

void SideGroupBar::setSecondStyle(bool second)
{
    const QString header = second ? QStringLiteral("#5b4a8a") : QStringLiteral("#3d6aa8");
    setStyleSheet(QStringLiteral("QToolButton#sideGroupHeader { background: %1; color: white; "
                                 "font-weight: bold; padding: 5px; border: none; }"
                                 "QWidget#sideGroupBody { background: #eef3f9; }"
                                 "QToolButton#sideItem { padding: 3px; }")
                      .arg(header));
}

SideBarDock::SideBarDock(SideGroupBar* bar, QWidget* parent)
    : QDockWidget(parent), m_bar(bar), m_scroll(new QScrollArea), m_fold(new QToolButton)
{
    setObjectName(QStringLiteral("sidePanel"));
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_fold->setObjectName(QStringLiteral("sideBarFold"));
    m_fold->setAutoRaise(true);
    connect(m_fold, &QToolButton::clicked, this, [this] { setFolded(!m_folded); });
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_fold);
    top->addStretch();
    column->addLayout(top);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(bar);
    column->addWidget(m_scroll, 1);
    // An empty widget replaces the dock's standard title bar.
    setTitleBarWidget(new QWidget(this));
    setWidget(body);
    // setFolded returns at once when nothing changes, so the flag starts as the opposite to make
    // this first call set the button's text and the width.
    m_folded = true;
    setFolded(false);
}

void SideBarDock::setFolded(bool folded)
{
    if (folded == m_folded) return;
    m_folded = folded;
    m_scroll->setVisible(!folded);
    // the button points where the bar goes
    m_fold->setText(folded ? QStringLiteral("«") : QStringLiteral("»"));
    m_fold->setToolTip(folded ? QStringLiteral("باز کردن نوار کناري")
                              : QStringLiteral("بستن نوار کناري"));
    if (folded) {
        // A fixed width sets both the minimum and the maximum, which is why opening has to set
        // both again.
        setFixedWidth(m_fold->sizeHint().width() + 4);
    } else {
        // Room for the vertical scroll bar is reserved because horizontal scrolling is off, and
        // items it covered could not be reached. The width is measured at this moment, from the
        // groups the bar then has.
        setMinimumWidth(m_bar->preferredWidth() +
                        m_scroll->verticalScrollBar()->sizeHint().width() + 4);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    emit foldedChanged(folded);
}

} // namespace shell
