#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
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

namespace shell
{

// The backup form: a backup of the session database to a file the user picks, optionally
// compressed (the original then deleted when asked). The copy holds every region and every
// password hash: the administrator's alone, refused to anyone else.
class TBackupFrm : public QWidget
{
    Q_OBJECT
public:
    TBackupFrm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void chooseFile();
    void runBackup();
    // Runs `work` on a worker thread while the form keeps repainting; returns its exception.
    std::exception_ptr runAside(const std::function<void()>& work);
    void setBusy(bool busy);

    db::Connection& m_a;
    const foundation::Session& m_s;
    QLineEdit* m_path;
    QPushButton* m_browse;
    QLabel* m_done;
    QProgressBar* m_animation;
    QCheckBox* m_compress;
    QCheckBox* m_deleteOriginal;
    QPushButton* m_ok;
    bool m_busy = false;
};

} // namespace shell
