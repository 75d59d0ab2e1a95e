#pragma once

#include "exchange/files/offline_data.h"

#include <QWidget>

class QLabel;
class QLineEdit;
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

// "دريافت اطلاعات": reads an offline update file and runs it batch by batch. Only the
// administrator may choose a file. Frees itself when closed.
class TFrmGetOfflineData : public QWidget
{
    Q_OBJECT
public:
    TFrmGetOfflineData(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr,
                       THashCode hash = THashCode());

    // "انتخاب فايل" after its dialog: reads and unscrambles the file; false with the refusal shown.
    bool LoadFile(const QString& path);
    // "دريافت اطلاعات": runs the file read; false when a batch failed.
    bool RunFile();

    bool LastRunFailed() const { return m_failed; }
    const QStringList& Lines() const { return m_lines; }

    QLineEdit* edtFile = nullptr;
    QPushButton* btnChoose = nullptr;
    QPushButton* btnRun = nullptr;
    QPlainTextEdit* mmoLog = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* lblLine = nullptr;

private:
    void chooseFile();
    void log(const QString& text);

    db::Connection& m_a;
    const foundation::Session& m_s;
    THashCode m_hash;
    QStringList m_lines;
    bool m_failed = false;
};

} // namespace exchange
