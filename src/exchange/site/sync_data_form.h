/*
 * Declares a dialog that lists the overdue sync schemas in a grid and runs the ticked ones in
 * turn, with progress bars and a log. OpenOverdueSchemas has to fill the grid before there is
 * anything to run.
 */
#pragma once

#include "exchange/site/sync_schemas.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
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

// "بروز رساني داده ها": runs the headquarters schemas the user ticks.
class TFrmSyncData : public QDialog
{
    Q_OBJECT
public:
    TFrmSyncData(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void OpenOverdueSchemas();
    void selectAll(bool on);
    // "بروز رساني": false when nothing was chosen.
    bool runSelected();
    QString statusOf(int row) const;

    QTableWidget* grdSchemas = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnClearAll = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnExit = nullptr;
    QProgressBar* prgTable = nullptr;
    QProgressBar* prgTotal = nullptr;
    QPlainTextEdit* mmoLog = nullptr;

private:
    void setButtonsEnabled(bool on);

    db::Connection& m_a;
    const foundation::Session& m_s;
    // Row i of grdSchemas shows m_schemas[i]; runSelected uses the row as the index, so the grid
    // must not be sorted or filtered alone.
    QList<exchange::OverdueSchema> m_schemas;
};

} // namespace orgs
