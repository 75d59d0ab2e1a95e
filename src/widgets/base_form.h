#pragma once

#include "core/access.h"

#include <QDialog>
#include <QStringList>

class DataGrid;
class DataNavigator;
class QTimer;

namespace db
{
class Connection;
}

namespace foundation
{

struct Session;

// The access unit a control carries (0: not secured).
void setUnitTag(QObject* object, int unit);
int unitTag(const QObject* object);

// A data form secured by its unit `Tag`: buttons with a unit of their own are hidden from users
// without it, and its grids (with a unit tag above 0) and navigators allow adding, editing and
// deleting by the units Tag + 500, + 600 and + 700. Run with "InsertDB" as first argument, it
// registers those units when it shows and closes itself two seconds after it was created.
class TBaseForm : public QDialog
{
    Q_OBJECT
public:
    TBaseForm(db::Connection& a, const Session& s, QWidget* parent = nullptr);

    int Tag = 0;
    QTimer* Timer1 = nullptr;
    // The command line that decides the registration run.
    QStringList arguments;

    virtual void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

    db::Connection& m_a;
    const Session& m_s;

private:
    void registerUnits();
    void applyRights();
};

// Grid and navigator of a data form under the given rights. A grid without the edit right
// refuses cell editing and inserting; without the add or delete right the Insert and Ctrl+Delete
// keys do nothing.
void applyGridRights(DataGrid* grid, const DataRights& rights);
void applyNavigatorRights(DataNavigator* navigator, const DataRights& rights);

} // namespace foundation
