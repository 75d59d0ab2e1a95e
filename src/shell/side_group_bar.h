#pragma once

#include <QWidget>

class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace shell
{

// The side group bar: titled groups of commands, one of them open at a time.
class SideGroupBar : public QWidget
{
    Q_OBJECT
public:
    explicit SideGroupBar(QWidget* parent = nullptr);

    QToolBar* addGroup(const QString& title);
    void setGroupVisible(const QString& title, bool visible);
    bool isGroupVisible(const QString& title) const;
    QStringList groupTitles() const;
    void openGroup(const QString& title);
    // The second look, of installations above the province.
    void setSecondStyle(bool second);

private:
    struct Group {
        QString title;
        QToolButton* header;
        QToolBar* body;
    };
    QVBoxLayout* m_layout;
    QList<Group> m_groups;
};

} // namespace shell
