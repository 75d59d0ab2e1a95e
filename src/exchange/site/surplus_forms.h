/*
 * Three Qt windows that send and receive surplus letters and committee permits. Each one keeps the
 * database connection and the session by reference and carries its own SurplusLog, which supplies
 * the text memo and the progress bar for that window. A click method starts the work, and the log
 * takes its lines and its position and maximum.
 */
#pragma once

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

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

// The log memo and progress bar the three windows share.
class SurplusLog
{
public:
    void build(QWidget* owner);
    void show(const QStringList& lines);
    void step(qint64 position, qint64 maximum);

    // Both pointers are null until they are assigned, so a SurplusLog has to be built before lines
    // or progress reach it.
    QPlainTextEdit* memo = nullptr;
    QProgressBar* progress = nullptr;
};

// "ارسال اطلاعات مازاد موظف ورودي".
class TFrmSendSignifications_Surplus : public QWidget
{
    Q_OBJECT
public:
    TFrmSendSignifications_Surplus(db::Connection& a, const foundation::Session& s,
                                   QWidget* parent = nullptr);
    void sendClick();

    QPushButton* btnSend = nullptr;
    SurplusLog log;

private:
    // Held by reference like the session below: both must outlive the window.
    db::Connection& m_a;
    const foundation::Session& m_s;
    QStringList m_lines;
};

// "دريافت ابلاغ هاي موظف خروجي".
class TFrmReceiveSignifications_Surplus : public QWidget
{
    Q_OBJECT
public:
    TFrmReceiveSignifications_Surplus(db::Connection& a, const foundation::Session& s,
                                      QWidget* parent = nullptr);
    void receiveClick();

    QPushButton* btnReceive = nullptr;
    SurplusLog log;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    QStringList m_lines;
};

// "دريافت اطلاعات مجوز كميته از سايت".
class TFrmGetLicenseFromWeb : public QDialog
{
    Q_OBJECT
public:
    TFrmGetLicenseFromWeb(db::Connection& a, const foundation::Session& s,
                          QWidget* parent = nullptr);
    void receiveClick();

    QCheckBox* chkLicense = nullptr;
    QPushButton* btnReceive = nullptr;
    QPushButton* btnClose = nullptr;
    SurplusLog log;

private:
    db::Connection& m_a;
    const foundation::Session& m_s;
    QStringList m_lines;
};

} // namespace exchange
