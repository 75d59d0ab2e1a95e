#pragma once

#include <QDockWidget>
#include <QWidget>

class QAction;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace shell
{

// The side group bar: titled groups of commands, one of them open at a time. An item follows
// the visibility of its action.
class SideGroupBar : public QWidget
{
    Q_OBJECT
public:
    explicit SideGroupBar(QWidget* parent = nullptr);

    void addGroup(const QString& title);
    void addAction(const QString& group, QAction* action);
    QToolButton* addDropDown(const QString& group, const QString& caption, QMenu* menu);
    void addSeparator(const QString& group);

    void setGroupVisible(const QString& title, bool visible);
    bool isGroupVisible(const QString& title) const;
    // True while one of the group's items shows.
    bool hasVisibleItems(const QString& title) const;
    QStringList groupTitles() const;
    // The actions of the items that show, in order.
    QList<QAction*> shownActions(const QString& title) const;
    void openGroup(const QString& title);
    // Wide enough for the items of every group, open or not.
    int preferredWidth() const;
    // The second look, of installations above the province.
    void setSecondStyle(bool second);

private:
    struct Group {
        QString title;
        QToolButton* header;
        QWidget* body;
        QVBoxLayout* items;
    };
    Group* group(const QString& title);
    const Group* group(const QString& title) const;

    QVBoxLayout* m_layout;
    QList<Group> m_groups;
};

// The dock of the side group bar: a button at its top folds it to a narrow strip and opens it
// again.
class SideBarDock : public QDockWidget
{
    Q_OBJECT
public:
    SideBarDock(SideGroupBar* bar, QWidget* parent);

    bool isFolded() const { return m_folded; }
    void setFolded(bool folded);
    QToolButton* foldButton() const { return m_fold; }

signals:
    // The user folded or opened the side bar.
    void foldedChanged(bool folded);

private:
    SideGroupBar* m_bar;
    QScrollArea* m_scroll;
    QToolButton* m_fold;
    bool m_folded = false;
};

} // namespace shell
