/*
 * A widget for editing users with their roles, letter limits and regions; it owns a UsersAdmin,
 * whose methods hold the checks and database writes. Limits pass between the page and UsersAdmin
 * as one LetterLimits value. The connection and session are held by reference and must outlive the
 * widget.
 */
#pragma once

#include "shell/users_logic.h"

#include <QWidget>
#include <memory>

class DataGrid;
class DataNavigator;
class DataSet;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;

namespace db
{
class Connection;
class Tx;
} // namespace db
namespace foundation
{
struct Session;
class PasswordService;
} // namespace foundation

namespace shell
{

// "كاربران و نقش ها": users with their roles, letter limits and regions, and the password reset.
class TFrmusersroles : public QWidget
{
    Q_OBJECT
public:
    TFrmusersroles(db::Connection& a, const foundation::Session& s,
                   const foundation::PasswordService& passwords, QWidget* parent = nullptr);
    ~TFrmusersroles() override;

    // One condition group of the letter-limits page.
    struct LimitGroup {
        // Persian wording of the condition; LetterLimits::isEmpty() ignores it, so wording without
        // any SQL condition is not stored.
        QPlainTextEdit* farsi = nullptr;
        QPlainTextEdit* sql = nullptr;
        QPushButton* formula = nullptr;
        QPushButton* toggle = nullptr;
    };

    DataSet* QUsers = nullptr;
    DataSet* QUsersRoles = nullptr;
    DataSet* QRoles = nullptr;
    DataSet* QPersonnel = nullptr;
    DataGrid* gridUsers = nullptr;
    DataNavigator* navUsers = nullptr;
    DataGrid* gridRoles = nullptr;
    DataNavigator* navRoles = nullptr;
    QComboBox* cmbRole = nullptr;
    QPushButton* btnReset = nullptr;
    QTabWidget* pages = nullptr;
    // LetterLimits also has three SQL and wording pairs, but in the order post, org, personnel:
    // match them by name, not by position.
    LimitGroup posts, personnel, units;
    QRadioButton* rbState = nullptr;
    QRadioButton* rbPersonnel = nullptr;
    QTableWidget* gridUserRegions = nullptr;
    QTableWidget* gridCandidates = nullptr;

    void resetPasswordClick();
    void choosePerson();
    void LoadUserRegions();
    void addRegion(int row);
    void removeRegion(int row);

private:
    QWidget* buildRolesPage();
    void fillRoles();
    void refreshRoles();
    QWidget* buildLimitsPage();
    QWidget* buildRegionsPage();
    // The table a limit's condition is written over.
    struct LimitTable {
        QString name;
        QString alias;
        int id = 0;
    };
    LimitGroup buildLimitGroup(QWidget* page, const QString& title, const LimitTable& table);
    void editLimit(QPlainTextEdit* farsi, QPlainTextEdit* sql, const LimitTable& table);
    void wireUsers();
    void wireRoles();
    void QUsersAfterScroll();
    void showRoleInCombo();
    void limitsEdited();
    LetterLimits limitsOnPage() const;
    void showLimits(const LetterLimits& l);
    // UsersAdmin::addRegion() and removeRegion() take 0 as no user and return without writing.
    int currentUserId() const;
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    const foundation::Session& m_s;
    // Keeps references to the connection, password service and session it is built from, so the
    // password service too must outlive this widget, though no member here names it.
    UsersAdmin m_admin;
    LetterLimits m_savingLimits;
    bool m_loading = false;
    bool m_limitsDirty = false;
};

} // namespace shell
