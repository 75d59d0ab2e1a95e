#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace shell
{

// True when one of the actions, separators aside, is visible.
bool anyVisible(const QList<QAction*>& actions);

// The ribbon: a caption row with the application button and the quick-access bar, over pages
// of titled tool bars. A tool bar without a visible button, and a page without a visible tool
// bar, are not shown.
class RibbonBar : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonBar(QWidget* parent = nullptr);

    int addPage(const QString& title);
    QToolBar* addGroup(int page, const QString& title);
    // Adds a button with a drop-down menu; returns the action that shows or hides it.
    QAction* addDropDown(QToolBar* group, const QString& caption, QMenu* menu);
    void setPageAllowed(const QString& title, bool allowed);
    void setCurrentPage(const QString& title);
    // Shows the tool bars and pages that have something visible.
    void updateVisibility();

    QTabWidget* pages() const { return m_tabs; }
    QToolButton* applicationButton() const { return m_appButton; }
    QToolBar* quickAccessBar() const { return m_quick; }
    QLabel* caption() const { return m_caption; }
    bool isPageShown(const QString& title) const;
    // Titles of the visible tool bars of a page, for tests and tools.
    QStringList shownGroups(const QString& page) const;

private:
    struct Group {
        QWidget* frame;
        QToolBar* bar;
    };
    struct Page {
        QWidget* widget;
        QString title;
        QList<Group> groups;
        bool allowed = true;
    };
    QTabWidget* m_tabs;
    QToolButton* m_appButton;
    QToolBar* m_quick;
    QLabel* m_caption;
    QList<Page> m_pages;
};

} // namespace shell
