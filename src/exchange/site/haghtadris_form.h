#pragma once

#include "exchange/site/haghtadris.h"
#include "exchange/site/sync_class.h"

#include <QWidget>
#include <functional>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

// "دريافت اطلاعات پرسنل حق التدريس موظف از مناطق ديگر": a person of another region fetched from
// the data centre, and the free teaching-fee staff and contract permits refreshed.
class TfrmReciveHaghTadris : public QWidget
{
    Q_OBJECT
public:
    TfrmReciveHaghTadris(db::Connection& a, const foundation::Session& s,
                         QWidget* parent = nullptr);

    void lookUpClick();    // tab 1, first button
    void regionClick();    // tab 1, the region group's button
    void haghtadClick();   // tab 2
    void contractsClick(); // tab 3
    // The code box's whole number; 0 when it is empty.
    qint64 personCode() const;

    QTabWidget* tabs = nullptr;
    QLineEdit* edtCode = nullptr;
    QPushButton* btnLookUp = nullptr;
    QGroupBox* grpRegions = nullptr;
    QListWidget* lstRegions = nullptr;
    QPushButton* btnRegion = nullptr;
    QPushButton* btnHaghtad = nullptr;
    QPushButton* btnContracts = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QProgressBar* progress = nullptr;

private:
    void fetchFrom(int region);
    void showLog();
    // Runs one of the list refreshes with the progress bar and shows its log and end message
    // (`unchanged` when the site brought nothing to replace).
    using Refresh = ListRefresh (*)(db::Connection&, const foundation::Session&, QStringList*,
                                    const SyncProgress&,
                                    const std::function<bool(const QString&)>&);
    void runRefresh(Refresh refresh, const QString& unchanged);
    void formatCode();

    db::Connection& m_a;
    const foundation::Session& m_s;
    QStringList m_log;
};

} // namespace exchange
