#pragma once

#include "shell/access_elements_logic.h"

#include <QWidget>

class DataGrid;
class DataNavigator;
class DataSet;
class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace shell
{

// "مشخصات دسترسي نقشها": the roles of one system and, for each, the elements it grants as a
// check tree.
class TFrmRolesUnits : public QWidget
{
    Q_OBJECT
public:
    TFrmRolesUnits(db::Connection& a, const foundation::Session& s, int systemId,
                   QWidget* parent = nullptr);

    const int SystemId;
    DataSet* QRoles = nullptr;
    DataGrid* gridRoles = nullptr;
    DataNavigator* navRoles = nullptr;
    QTreeWidget* tree = nullptr;
    QAction* actEdit = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;

    bool editing() const { return m_editing; }
    void LoadRoleChecks();
    void editClick();
    void okClick();
    void cancelClick();
    // The tree's element ids, parents before their children.
    QList<int> elementIds() const;
    QSet<int> tickedIds() const;

private:
    void setEditing(bool editing);
    int currentRoleId() const;
    void showFailure();

    RoleGrants m_grants;
    ElementTree m_elements;
    bool m_editing = false;
    QList<QTreeWidgetItem*> m_items;
};

} // namespace shell
