#pragma once

#include "letters/letter_no_settings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace letters
{

// "مديريت شماره دبيرخانه": edits the secretariat number counter of the session's region.
class TFrmLetterNoMng : public QDialog
{
    Q_OBJECT

public:
    TFrmLetterNoMng(db::Connection& a, const foundation::Session& session,
                    QWidget* parent = nullptr);

    QCheckBox* chkAllSystems = nullptr;
    QCheckBox* chkAutomatic = nullptr;
    QLineEdit* edtPishnevis = nullptr;
    QLineEdit* edtSerial = nullptr;
    QLineEdit* edtStep = nullptr;
    QLineEdit* edtLimit = nullptr;
    QLineEdit* edtPasnevis = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The row as the boxes hold it now.
    LetterMngRow row() const;

public slots:
    void okClick();

private:
    void showRow(const LetterMngRow& row);

    db::Connection& m_a;
    const foundation::Session& m_session;
    LetterMngRow m_row;
};

} // namespace letters
