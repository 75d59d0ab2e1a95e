#pragma once

#include "exchange/site/unit_details.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace exchange
{

// The circular busy indicator: twelve positions, advanced every 50 ms while it runs.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    void start();
    void stop();
    int position() const { return m_position; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_position = 1;
};

// What the affected-letters list needs of the main window.
struct SignDecompletedHooks {
    // Opens the letter form on the person's letters of the year and region; false when the
    // person has none.
    std::function<bool(const QVariant& personCode)> openLetters;
    // Opens the send-status window.
    std::function<void()> openSendStatus;
};

// "دريافت اطلاعات مشخصات مراکز از سايت".
class TFrmGetOrgDetailsFromWeb : public QDialog
{
    Q_OBJECT
public:
    TFrmGetOrgDetailsFromWeb(db::Connection& a, const foundation::Session& s,
                             SignDecompletedHooks hooks = {}, QWidget* parent = nullptr);
    ~TFrmGetOrgDetailsFromWeb() override;

    QLabel* lblTop = nullptr;
    BusyIndicator* busy = nullptr;
    QProgressBar* progress = nullptr;
    QCheckBox* chkHeads = nullptr;
    QCheckBox* chkAppends = nullptr;
    QCheckBox* chkDetails = nullptr;
    QCheckBox* chkMembers = nullptr;
    QCheckBox* chkCompare = nullptr;
    QPlainTextEdit* memo = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnLetters = nullptr;
    QTableWidget* reportGrid = nullptr;

    OrgDetailsDownload& download() { return m_download; }
    void PrepareDownload();
    void downloadClick();
    void reportClick();
    void lettersClick();

private:
    void syncCompare();
    void showMemo();

    db::Connection& m_a;
    const foundation::Session& m_s;
    SignDecompletedHooks m_hooks;
    OrgDetailsDownload m_download;
};

// "ليست ابلاغ هاي از تاييد درآمده براساس تغيير مشخصات و آمار واحد سازماني مربوطه".
class TFrm_ViewSignDecompleted : public QDialog
{
    Q_OBJECT
public:
    TFrm_ViewSignDecompleted(db::Connection& a, const foundation::Session& s,
                             SignDecompletedHooks hooks, QWidget* parent = nullptr);

    QTableWidget* grid = nullptr;
    // "ورود به بخش صدور ابلاغ" for the current row.
    void openLetters();

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    SignDecompletedHooks m_hooks;
};

// The statement of the list, its region bound.
QString signDecompletedSql();

} // namespace exchange
