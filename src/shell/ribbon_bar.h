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

// The ribbon: a row of page tabs with the application button, the quick-access bar and the
// caption beside them, over pages of titled tool bars. A tool bar without a visible button, and
// a page without a visible tool bar, are not shown. Folded, only the row of tabs shows; a double
// click on a tab folds or unfolds it.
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

    bool isFolded() const { return m_folded; }
    void setFolded(bool folded);
    void toggleFolded() { setFolded(!m_folded); }

signals:
    // The user folded or unfolded the ribbon.
    void foldedChanged(bool folded);

public:
    QTabWidget* pages() const { return m_tabs; }
    QToolButton* applicationButton() const { return m_appButton; }
    QToolBar* quickAccessBar() const { return m_quick; }
    QLabel* caption() const { return m_caption; }
    bool isPageShown(const QString& title) const;
    // Titles of the visible tool bars of a page, for tests and tools.
    QStringList shownGroups(const QString& page) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    bool m_folded = false;
};

} // namespace shell
