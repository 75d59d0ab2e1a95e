#pragma once

#include "exchange/site/sync_schemas.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace orgs
{

// "ساخت نسخه هاي اطلاعات": data versions and the versioned tables of each.
class TFrmSyncVersions : public QWidget
{
    Q_OBJECT
public:
    TFrmSyncVersions(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void OpenSyncVersions();
    void selectVersion(int row);
    // The version boxes: a new version, the shown one changed, the shown one deleted.
    bool insertVersion();
    bool updateVersion();
    void deleteVersion();
    // "<", "<<", ">", ">>".
    void addOne();
    void addAll();
    void removeOne();
    void removeAll();
    int currentVersion() const { return m_version; }

    QTableWidget* grdVersions = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtDate = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnDelete = nullptr;
    QListWidget* lstRemaining = nullptr;
    QTableWidget* grdChosen = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnAddAll = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnRemoveAll = nullptr;

private:
    void fillVersions(int selectId);
    void fillLists();
    bool readDate(QDateTime* date);

    db::Connection& m_a;
    int m_version = 0;
    bool m_filling = false;
};

} // namespace orgs
