#pragma once

#include "exchange/site/send_region.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTabWidget;
class QWidget;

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

// "ارسال اطلاعات": the checks before a send ("بررسي") and the send of the region's tables to a
// level of the site ("ارسال").
class TFrmCheckValue : public QWidget
{
    Q_OBJECT
public:
    TFrmCheckValue(db::Connection& a, foundation::Session& s, QWidget* parent = nullptr);

    void BtnCalculationClick();
    void RzPageControlChange();
    void BtnSendClick();
    void rgTargetClick();
    void BtnExcelClick();
    // Saves the findings of the current check; the window's file dialog calls it.
    bool exportErrorsTo(const QString& path);

    SendTarget target() const;
    SendRegion& run() { return *m_run; }

    QTabWidget* RzPageControl = nullptr;
    QTableWidget* grdParam = nullptr;
    QTableWidget* grdError = nullptr;
    QPlainTextEdit* mmoHelp = nullptr;
    QLabel* lblUsers = nullptr;
    QTableWidget* grdSend = nullptr;
    QPlainTextEdit* mmoLog = nullptr;
    QProgressBar* prgTable = nullptr;
    QProgressBar* prgTotal = nullptr;
    QRadioButton* rdoDataCenter = nullptr;
    QRadioButton* rdoState = nullptr;
    QRadioButton* rdoSetad = nullptr;
    QPushButton* BtnCalculation = nullptr;
    QPushButton* BtnSend = nullptr;
    QPushButton* BtnExcel = nullptr;
    QPushButton* BtnBack = nullptr;
    QWidget* pnlButtons = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showParams();
    void showErrors();
    void showSendRows();
    void setSendEnabled(bool enabled);
    void notice(const QString& text);
    void sendRowEdited(int row, int column);
    // The date condition of a row, picked from the Jalali calendar.
    void pickSendDate(int row);

    db::Connection& m_a;
    foundation::Session& m_s;
    std::unique_ptr<SendRegion> m_run;
    QList<ParamRow> m_params;
    QList<SendRow> m_rows;
    bool m_sendEnabled = false;
    bool m_filling = false;
};

} // namespace exchange
