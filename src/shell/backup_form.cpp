/*
 * Backs up the session's database to a chosen file and can compress the result. runBackup checks
 * the user's right and the path, then hands the backup and the compression one after the other to
 * runAside, which runs them on a worker thread and brings back any exception. m_busy, set through
 * setBusy, spans both steps and keeps the form from closing while a worker uses its local data.
 * Failures are shown at the end, after the form is usable again.
 */
#include "shell/backup_form.h"

#include "core/abort.h"
#include "db/connection.h"
#include "platform/archiver.h"
#include "platform/config_paths.h"
#include "shell/maintenance/database_maintenance.h"
#include "shell/maintenance/maintenance_texts.h"
#include "shell/path_dialog.h"
#include "shell/session_rank.h"
#include "widgets/keyboard_layout.h"
#include "widgets/persian_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace shell
{

using namespace maintenance;

TBackupFrm::TBackupFrm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("BackupFrm"));
    setWindowTitle(texts::backupCaption());
    setLayoutDirection(Qt::RightToLeft);

    auto* group = new QGroupBox(texts::backupGroup(), this);
    auto* pathLabel = new QLabel(texts::backupPathLabel(), group);
    m_path = new QLineEdit(group);
    m_path->setObjectName(QStringLiteral("pathEdit"));
    m_path->setLayoutDirection(Qt::LeftToRight);
    // Paths are typed in Latin letters from left to right, although the form itself runs from
    // right to left.
    platform::KeyboardLayout::keepLatin(m_path);
    m_path->setMinimumWidth(320);
    m_browse = new QPushButton(QStringLiteral("..."), group);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setFixedWidth(32);
    m_done = new QLabel(texts::backupDone(), group);
    m_done->setObjectName(QStringLiteral("doneLabel"));
    m_done->setVisible(false);
    m_animation = new QProgressBar(group);
    m_animation->setObjectName(QStringLiteral("animation"));
    // An empty range turns the bar into a moving busy indicator, as the backup reports no progress
    // that could be measured.
    m_animation->setRange(0, 0);
    m_animation->setTextVisible(false);
    m_animation->setVisible(false);
    // The line that says "done" and the busy bar keep their room while hidden: the boxes below
    // them stay where they are.
    for (QWidget* shown : {static_cast<QWidget*>(m_done), static_cast<QWidget*>(m_animation)}) {
        QSizePolicy policy = shown->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        shown->setSizePolicy(policy);
    }
    m_compress = new QCheckBox(texts::compressBox(), group);
    m_compress->setObjectName(QStringLiteral("compressBox"));
    m_deleteOriginal = new QCheckBox(texts::deleteAfterCompressBox(), group);
    m_deleteOriginal->setObjectName(QStringLiteral("deleteBox"));
    m_deleteOriginal->setEnabled(false);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_browse);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(pathRow);
    groupLayout->addWidget(m_done);
    groupLayout->addWidget(m_animation);
    groupLayout->addWidget(m_compress);
    groupLayout->addWidget(m_deleteOriginal);

    m_ok = new QPushButton(texts::okButton(), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(m_browse, &QPushButton::clicked, this, &TBackupFrm::chooseFile);
    connect(m_ok, &QPushButton::clicked, this, &TBackupFrm::runBackup);
    // Deleting the original makes sense only beside a compressed copy, so switching compression
    // off also clears that choice and it cannot remain ticked while disabled.
    connect(m_compress, &QCheckBox::toggled, this, [this](bool on) {
        m_deleteOriginal->setEnabled(on);
        if (!on) m_deleteOriginal->setChecked(false);
    });
}

// The archiver is looked for on every show, so one installed while the program runs is noticed
// when the form is opened again.
void TBackupFrm::showEvent(QShowEvent* event)
{
    const bool archiver = platform::archiver::isAvailable();
    m_compress->setVisible(archiver);
    m_deleteOriginal->setVisible(archiver);
    QWidget::showEvent(event);
}

void TBackupFrm::closeEvent(QCloseEvent* event)
{
    // The worker uses this form's settings until it ends.
    if (m_busy)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TBackupFrm::chooseFile()
{
    const QString file = chooseMaintenanceFile(this, texts::backupCaption(),
                                               platform::dialogStartPath(m_path->text()), true);
    // An empty name means that no file was chosen, and the path typed before is kept.
    if (!file.isEmpty()) m_path->setText(file);
}

// Blocks its caller until work has ended, which is why work may capture the caller's locals by
// reference. The nested event loop keeps the form painting in the meantime.
std::exception_ptr TBackupFrm::runAside(const std::function<void()>& work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread function would terminate the program, so it is
            // stored here and returned to the caller's thread.
            failure = std::current_exception();
        }
    });
    // The signal comes from the worker and the loop lives in the form's thread, so quit is queued.
    // Work that ends before exec starts therefore still stops the loop.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    // Mouse and keyboard events are held back while the loop runs, so the user cannot change the
    // form under the running work.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // finished is emitted shortly before the thread has really ended, and destroying a QThread
    // that still runs is fatal, hence the wait before the delete.
    thread->wait();
    delete thread;
    return failure;
}

void TBackupFrm::setBusy(bool busy)
{
    m_busy = busy;
    m_animation->setVisible(busy);
    m_ok->setEnabled(!busy);
    m_browse->setEnabled(!busy);
}

void TBackupFrm::runBackup()
{
    // The right is checked before the path, so a user without it gets the refusal whatever was
    // typed.
    try {
        checkWholeDatabaseRight(m_s);
    } catch (const Abort& e) {
        PersianMessageDlg(e.message(), MsgDlgType::Error, MsgDlgButton::OK);
        return;
    }
    const QString path = m_path->text().trimmed();
    if (path.isEmpty()) {
        PersianMessageDlg(texts::missingBackupPath(), MsgDlgType::Error, MsgDlgButton::OK);
        return;
    }
    // Hides the line left by an earlier backup, which would otherwise announce success while the
    // new one is running.
    m_done->setVisible(false);
    setBusy(true);
    // A copy of the settings goes to the worker, so that it does not touch the form's connection
    // m_a from another thread.
    const db::ConnectionSettings settings = m_a.settings();
    std::exception_ptr failure = runAside([&] { backupDatabase(settings, path); });
    if (!failure) {
        // Shown as soon as the backup itself has succeeded; it stays visible if the compression
        // after it fails, because the backup file was made.
        m_done->setVisible(true);
        if (m_compress->isChecked()) {
            // Asked again because the archiver may have gone since the form was shown. The backup
            // is then kept uncompressed and the user is told.
            if (!platform::archiver::isAvailable()) {
                PersianMessageDlg(texts::archiverNotFound(), MsgDlgType::Information,
                                  MsgDlgButton::OK);
            } else {
                // The box is read here because widgets may be used from the GUI thread only; the
                // worker receives the plain value.
                const bool deleteOriginal = m_deleteOriginal->isChecked();
                failure = runAside([&] { compressBackup(path, deleteOriginal); });
            }
        }
    }
    // Comes before the error dialogs, so the busy bar has stopped and the form can be closed again
    // by the time a message is read.
    setBusy(false);
    if (!failure) return;
    try {
        // Rethrown in the GUI thread, where dialogs may be opened, to sort the failure by type: a
        // MaintenanceError brings its own text and details, other standard exceptions get the
        // general text.
        std::rethrow_exception(failure);
    } catch (const MaintenanceError& e) {
        ShowMessageWithDetails(e.text(), e.details(), MsgDlgButton::OK);
    } catch (const std::exception& e) {
        ShowMessageWithDetails(texts::backupFailed(), QString::fromLocal8Bit(e.what()),
                               MsgDlgButton::OK);
    }
}

} // namespace shell
