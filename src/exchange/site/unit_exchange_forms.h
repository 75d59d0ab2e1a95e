#pragma once

#include "exchange/site/unit_exchange.h"

#include <QDialog>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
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

namespace exchange
{

// "دريافت واحدهاي سازماني جديد": the approved new units of the region at the site, and their
// reception into the register.
class TFrmupdateorg : public QWidget
{
    Q_OBJECT
public:
    TFrmupdateorg(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // The school year check of the main window; the fetch goes on only when it passes.
    std::function<bool()> EnsureYearUnchanged;

    QPushButton* btnFetch = nullptr;    // BitBtn2
    QPushButton* btnTransfer = nullptr; // BitBtn1
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnClearSelection = nullptr;
    QTableWidget* grid = nullptr;
    QLabel* status = nullptr;

    void BitBtn2Click();
    void BitBtn1Click();
    // The rows of the site's last answer.
    const QList<NewOrgRow>& rows() const { return m_rows; }

private:
    void fill();

    db::Connection& m_a;
    const foundation::Session& m_s;
    QList<NewOrgRow> m_rows;
    QMenu* m_menu = nullptr;
};

// "درخواست واحد سازماني جديد": the request of a new unit at the site.
class TFrmRequestNewOrg : public QDialog
{
    Q_OBJECT
public:
    TFrmRequestNewOrg(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    QLineEdit* edName = nullptr;
    QListWidget* lstOrgan = nullptr;
    QListWidget* lstSection = nullptr;
    QListWidget* lstSex = nullptr;
    QListWidget* lstShift = nullptr;
    QComboBox* cmbLocation = nullptr;
    QPushButton* btnRequest = nullptr;
    QPushButton* btnExit = nullptr;

    NewOrgChoice choice() const;
    void requestClick();

private:
    QListWidget* checkList(const QString& sql);

    db::Connection& m_a;
    const foundation::Session& m_s;
};

// The main window's two actions on dissolved units.
void ActReqDestroyedOrg(db::Connection& a, const foundation::Session& s, QWidget* parent,
                        const std::function<void(const QString&)>& balloon);
void ActRecieveMonhalOrgs(db::Connection& a, const foundation::Session& s,
                          const std::function<void(const QString&)>& balloon);
// The prompts of the exchange as the program's dialogs.
UnitExchangePrompts unitExchangeDialogs(const std::function<void(const QString&)>& balloon);

} // namespace exchange
