#pragma once

#include "shell/all_parameters_logic.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace shell
{

// "پارامترهاي سيستمي": the school year and statistics period of the whole database.
class TfrmAllParameters : public QDialog
{
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> refreshOrgChangeIndicator;
        std::function<void(const QString&, const QString&)> trayNotice;
        std::function<void()> endProgram;
    };
    TfrmAllParameters(db::Connection& a, const foundation::Session& s, Hooks hooks,
                      QWidget* parent = nullptr);

    QComboBox* YearList = nullptr;
    QComboBox* StatisticsList = nullptr;
    QLineEdit* edtRegion = nullptr;
    QLineEdit* edtState = nullptr;
    QLabel* lblVersion = nullptr;
    // The administrator's new admin key and maintenance code, each typed twice; never filled.
    QGroupBox* grpKeys = nullptr;
    QLineEdit* edtAdminKey = nullptr;
    QLineEdit* edtAdminKeyAgain = nullptr;
    QLineEdit* edtMaintenanceCode = nullptr;
    QLineEdit* edtMaintenanceCodeAgain = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    bool Changed = false;

    void okClick();

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    Hooks m_hooks;
    AllParameters m_p;
    bool m_loading = true;
};

} // namespace shell
