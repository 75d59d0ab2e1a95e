/*
 * A window that loads a scrambled update file and runs its SQL, leaving the unscrambling and the
 * batches to readOfflineFile and runOfflineFile. LoadFile fills m_lines and RunFile executes that
 * same list, so a load has to come first; the run button is on only while there are lines to run.
 * Both calls work on the window's own thread and report back through callbacks, which move the
 * progress bar and let the window repaint.
 */
#include "exchange/files/offline_data_form.h"

#include "core/session.h"
#include "platform/config_paths.h"
#include "platform/private_files.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace exchange
{

// The connection and the session are held by reference and must outlive the window.
TFrmGetOfflineData::TFrmGetOfflineData(db::Connection& a, const foundation::Session& s,
                                       QWidget* parent, THashCode hash)
    : QWidget(parent), m_a(a), m_s(s), m_hash(hash)
{
    setObjectName(QStringLiteral("FrmGetOfflineData"));
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("دريافت اطلاعات"));
    resize(620, 440);

    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    edtFile->setLayoutDirection(Qt::LeftToRight);
    btnChoose = new QPushButton(QStringLiteral("انتخاب فايل"), this);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    // Running a file changes the database at will: the administrator's work only.
    btnChoose->setEnabled(m_s.IsAdmin);
    btnRun = new QPushButton(QStringLiteral("دريافت اطلاعات"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnRun->setEnabled(false);
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    letters::setPersianMemo(mmoLog);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setTextVisible(false);
    lblLine = new QLabel(this);
    lblLine->setObjectName(QStringLiteral("lblLine"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("فايل :"), this));
    top->addWidget(edtFile, 1);
    top->addWidget(btnChoose);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblLine, 1);
    bottom->addWidget(btnRun);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mmoLog, 1);
    layout->addWidget(progress);
    layout->addLayout(bottom);

    connect(btnChoose, &QPushButton::clicked, this, &TFrmGetOfflineData::chooseFile);
    connect(btnRun, &QPushButton::clicked, this, [this] { RunFile(); });
}

void TFrmGetOfflineData::log(const QString& text)
{
    mmoLog->appendPlainText(text);
}

void TFrmGetOfflineData::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("انتخاب فايل"),
                                                      platform::dialogStartPath(),
                                                      QStringLiteral("فايلهاي بروز رساني (*.ofl)"));
    // An empty path means the dialog was cancelled; a file loaded earlier then stays ready to run.
    if (path.isEmpty()) return;
    LoadFile(path);
}

bool TFrmGetOfflineData::LoadFile(const QString& path)
{
    // The old lines go first, so a refused or unreadable file leaves nothing behind that RunFile
    // could execute.
    m_lines.clear();
    btnRun->setEnabled(false);
    // Checked here as well as on the button, because LoadFile is public and can be called without
    // it.
    if (const QString refused = offlineRunRefusal(m_s); !refused.isEmpty()) {
        ShowPersianMessage(refused);
        return false;
    }
    edtFile->setText(path);
    const OfflineFile file = readOfflineFile(path, m_hash, [this](int line, int count) {
        progress->setRange(0, count);
        progress->setValue(line);
        // User input is held back while repaints go through, so no click can start a second load
        // or a run inside this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    progress->setValue(0);
    if (!file.error.isEmpty()) {
        ShowPersianMessage(file.error);
        return false;
    }
    mmoLog->clear();
    log(file.header);
    log(QStringLiteral("---------------------------------"));
    m_lines = file.lines;
    if (m_s.IsAdmin) {
        // The unscrambled text, for the administrator to read; a failure to write it is no error.
        if (platform::ensureFolder(platform::dataFolder())) {
            platform::PrivateSaveFile dump(
                QDir(platform::dataFolder()).filePath(QStringLiteral("a.sql")));
            if (dump.open(QIODevice::WriteOnly)) {
                dump.write(m_lines.join(QStringLiteral("\r\n")).toUtf8());
                dump.commit();
            }
        }
    }
    btnRun->setEnabled(!m_lines.isEmpty());
    return true;
}

bool TFrmGetOfflineData::RunFile()
{
    // With nothing loaded this returns false and leaves m_failed as the previous run set it.
    if (m_lines.isEmpty()) return false;
    btnRun->setEnabled(false);
    btnChoose->setEnabled(false);
    progress->setRange(0, int(m_lines.size()));
    progress->setValue(0);
    const int count = int(m_lines.size());
    const OfflineRunResult r = runOfflineFile(
        m_a, m_s, m_lines, [this](const QString& text) { log(text); },
        [this, count](int line) {
            lblLine->setText(QStringLiteral("خط ") + QString::number(line) +
                             QStringLiteral(" از ") + QString::number(count));
            progress->setValue(line);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    m_failed = r.failed;
    // m_lines is kept, so the same file can be run again, also after a failed batch.
    btnRun->setEnabled(true);
    btnChoose->setEnabled(m_s.IsAdmin);
    return !r.failed;
}

} // namespace exchange
