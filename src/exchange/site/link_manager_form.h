#pragma once

#include "exchange/site/link_settings.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace exchange
{

// The connection settings window: site endpoints for the internet or the national internet,
// and the database servers and databases the login offers, kept in rezaroruzuDat.Ini.
class TFrmLinkManager : public QWidget
{
    Q_OBJECT
public:
    TFrmLinkManager(const QString& iniPath, bool koluRegion, const SiteAddresses& addresses,
                    QWidget* parent = nullptr);

    struct EndpointEdits {
        QLineEdit* url = nullptr;
        QSpinBox* port = nullptr;
        QSpinBox* proxy = nullptr;
    };
    struct Page {
        QWidget* widget = nullptr;
        EndpointEdits state, setad, dataCenter;
    };

    QTabWidget* pages = nullptr;    // connection / databases
    QTabWidget* netPages = nullptr; // internet / national internet
    Page internet, national;
    QListWidget* lstServers = nullptr;
    QLineEdit* edtNewServer = nullptr;
    QCheckBox* chkMultiDB = nullptr;
    QTableWidget* grdDatabases = nullptr;
    QLineEdit* edtDbName = nullptr;
    QLineEdit* edtDbTitle = nullptr;

    void FormCreate();
    // "ذخيره و تاييد": false when refused.
    bool BtnSaveClick();
    void BtnResetClick(bool nationalPage);

private:
    Page buildPage(bool nationalPage);
    void fillPage(Page& page, const LinkSettings& s);
    void readPage(const Page& page, LinkSettings& s) const;

    QString iniPath_;
    bool kolu_;
    SiteAddresses addresses_;
};

} // namespace exchange
