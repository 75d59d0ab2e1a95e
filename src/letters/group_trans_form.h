#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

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

// "انتقال گروه ابلاغ": moves the installation to another letter group when the move is
// allowed, and then ends the program so that every user starts again in the new group.
class TfrmGroupTrans : public QDialog
{
    Q_OBJECT

public:
    TfrmGroupTrans(db::Connection& a, const foundation::Session& session,
                   std::function<void()> endProgram, QWidget* parent = nullptr);

    int currentGroup() const { return m_current; }
    QSlider* slider() const { return m_slider; }
    QPlainTextEdit* memo() const { return m_memo; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* saveButton() const { return m_save; }
    QLineEdit* fileEdit() const { return m_file; }

    void accept() override; // OK ("تاييد")
    // "کپي در فايل": the memo's lines into the named file.
    void saveMemo();

private:
    db::Connection& m_a;
    const foundation::Session& m_session;
    std::function<void()> m_endProgram;
    int m_current = 1;
    bool m_regionKept = false; // the session keeps to one region
    QSlider* m_slider = nullptr;
    QProgressBar* m_meter = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_save = nullptr;
    QLineEdit* m_file = nullptr;
};

} // namespace letters
