#pragma once

#include "db/rows.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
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

// "ايجاد کلمه عبور تصادفي": site passwords for the units of the session's region.
class TGeneratePassword : public QDialog
{
    Q_OBJECT
public:
    TGeneratePassword(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void OpenRegionOrgs();
    bool oneUnit() const;
    void setOneUnit(bool one);
    // The unit under the cursor; 0 when there is none.
    qint64 currentUnit() const;
    const db::Rows& units() const { return m_units; }

    // The buttons.
    void generateClick();
    void pushClick();
    void showPasswordClick();
    void summaryClick();
    void lettersClick();
    // The reports' HTML as printed.
    QString summaryHtml();
    QString lettersHtml() const;

    QLabel* lblRegion = nullptr;
    QRadioButton* rdoAll = nullptr;
    QRadioButton* rdoOne = nullptr;
    QTableWidget* grdUnits = nullptr;
    QLabel* lblCode = nullptr;
    QLineEdit* edtCode = nullptr;
    QPushButton* btnGenerate = nullptr;
    QPushButton* btnPush = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnSummary = nullptr;
    QPushButton* btnLetters = nullptr;
    QProgressBar* progress = nullptr;

private:
    void fillGrid();
    void filterChanged();
    QList<qint64> targetUnits() const;

    db::Connection& m_a;
    const foundation::Session& m_s;
    db::Rows m_units;
    QVariant m_filter;
};

} // namespace exchange
