#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStatusBar;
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

// The completion ticks of the units' statistical forms at the site: the review reads them, the
// send ticks every form of the chosen units.
class TFrmStatus_Form600 : public QWidget
{
    Q_OBJECT
public:
    TFrmStatus_Form600(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void reviewClick(); // "بررسي اطلاعات"
    void sendClick();   // "اعمال تغييرات"
    // Ticks the selection box of the unit's row.
    void selectUnit(qint64 orgId, bool selected = true);
    QList<qint64> selectedUnits() const;

    QTableWidget* grdUnits = nullptr;
    QTableWidget* grdForms = nullptr;
    QPushButton* btnReview = nullptr;
    QPushButton* btnSend = nullptr;
    QLabel* lblStatus = nullptr;

private:
    void buildForms();
    void openUnits();
    void showForms();
    void setStatus(const QString& text);

    db::Connection& m_a;
    const foundation::Session& m_s;
};

} // namespace exchange
