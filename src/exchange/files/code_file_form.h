#pragma once

#include "exchange/files/code_files.h"

#include <QDialog>

class QLabel;
class QLineEdit;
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

// A dialog that writes one code file: the file box, the record count, "ساخت فايل" and a
// cancel that stops a running write before its next record.
class CodeFileDialog : public QDialog
{
    Q_OBJECT
public:
    CodeFileDialog(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // Writes the file named in the box and tells how it went.
    void makeFile();

    QLineEdit* edFileName = nullptr;
    QLabel* lblTotal = nullptr;
    QLabel* lblWait = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* btnMake = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    // What the file holds; set by the dialog of each system.
    void setFile(const QString& caption, const QString& sql, bool takesRegion,
                 const CodeLayout& layout, const QString& fileName);

    db::Connection& m_a;
    const foundation::Session& m_s;

private:
    QString m_sql;
    bool m_takesRegion = false;
    CodeLayout m_layout;
    bool m_stop = false;
};

// "ساخت فايل scol.dat سيستم هاي امتحانات" for one school level (0 to 3).
class TfrmSendExams : public CodeFileDialog
{
    Q_OBJECT
public:
    TfrmSendExams(db::Connection& a, const foundation::Session& s, int level,
                  QWidget* parent = nullptr);
    const int ExamLevel;
};

// One of the payroll system's code files: 0 unit.dat, 1 sazpost.dat, 2 majr.dat, 3 rshth.dat.
class TfrmSendPayment : public CodeFileDialog
{
    Q_OBJECT
public:
    TfrmSendPayment(db::Connection& a, const foundation::Session& s, int kind,
                    QWidget* parent = nullptr);
    const int PayrollKind;
};

} // namespace exchange
