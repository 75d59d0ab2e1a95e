#pragma once

#include "shell/access_elements_logic.h"

#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace db
{
class Connection;
}

namespace shell
{

// "عناصر دسترسي سيستم": the access elements of each system as a tree, with their code, title
// and description.
class TFrmSecurityUnits : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSecurityUnits(db::Connection& a, QWidget* parent = nullptr);

    enum Mode { Browsing = 0, New = 1, Edit = 2 };

    QComboBox* cmbSystem = nullptr;
    QTreeWidget* tree = nullptr;
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtDescription = nullptr;
    QAction* actNew = nullptr;
    QAction* actEdit = nullptr;
    QAction* actDelete = nullptr;
    QAction* actOk = nullptr;
    QAction* actCancel = nullptr;
    QAction* actRefresh = nullptr;

    Mode mode() const { return m_mode; }
    int systemId() const;
    void LoadTree();
    void newClick();
    void editClick();
    void okClick();
    void cancelClick();
    void deleteClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nodeSelected();
    void setMode(Mode m);
    // Tells the failure in flight; called inside a catch block.
    void showFailure();
    int selectedId() const;

    AccessElements m_elements;
    ElementTree m_tree;
    Mode m_mode = Browsing;
    int m_elementId = 0;
};

} // namespace shell
