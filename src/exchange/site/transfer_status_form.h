#pragma once

#include <QWidget>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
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

// "آخرين وضعيت ارسال اطلاعات": the site's year, period, date and time, the region's send
// window, the last successful send and the send state, and the region's sends of the last 30
// days.
class TFrm_status_Transfer : public QWidget
{
    Q_OBJECT
public:
    TFrm_status_Transfer(db::Connection& a, const foundation::Session& s,
                         QWidget* parent = nullptr);

    // "دريافت زمانهاي مجاز ارسال از سايت" and "جزئيات ارسالها طي يك ماه گذشته".
    void readStatus();
    void readSends();

    QTabWidget* pages = nullptr;
    QPlainTextEdit* mmoStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    QPushButton* btnStatus = nullptr;
    QRadioButton* rdoMine = nullptr;
    QRadioButton* rdoAll = nullptr;
    QTableWidget* grdSends = nullptr;
    QProgressBar* prgSends = nullptr;
    QPushButton* btnSends = nullptr;

private:
    void add(const QString& line);
    void fail(const QString& message);

    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace exchange
