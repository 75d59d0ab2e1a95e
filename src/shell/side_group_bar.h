#pragma once

#include <QWidget>

class QAction;
class QMenu;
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

} // namespace shell
