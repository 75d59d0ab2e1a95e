#include "shell/side_group_bar.h"

#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell
{

SideGroupBar::SideGroupBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("RzGroupBar1"));
    setLayoutDirection(Qt::RightToLeft);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(1);
    m_layout->addStretch();
    setSecondStyle(false);
}

QToolBar* SideGroupBar::addGroup(const QString& title)
{
    auto* header = new QToolButton(this);
    header->setObjectName(QStringLiteral("sideGroupHeader"));
    header->setText(title);
    header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* body = new QToolBar(this);
    body->setOrientation(Qt::Vertical);
    body->setToolButtonStyle(Qt::ToolButtonTextOnly);
    body->setWindowTitle(title);
    body->hide();
    const int at = m_layout->count() - 1;
    m_layout->insertWidget(at, header);
    m_layout->insertWidget(at + 1, body);
    connect(header, &QToolButton::clicked, this, [this, title] { openGroup(title); });
    m_groups.append({title, header, body});
    return body;
}

void SideGroupBar::setGroupVisible(const QString& title, bool visible)
{
    for (Group& g : m_groups)
        if (g.title == title) {
            g.header->setVisible(visible);
            if (!visible) g.body->hide();
        }
}

bool SideGroupBar::isGroupVisible(const QString& title) const
{
    for (const Group& g : m_groups)
        if (g.title == title) return !g.header->isHidden();
    return false;
}

QStringList SideGroupBar::groupTitles() const
{
    QStringList titles;
    for (const Group& g : m_groups)
        titles << g.title;
    return titles;
}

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
                                 "QToolBar { background: #eef3f9; border: none; }"
                                 "QToolBar QToolButton { padding: 3px; }")
                      .arg(header));
}

} // namespace shell
