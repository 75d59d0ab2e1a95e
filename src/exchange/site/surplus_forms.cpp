/*
 * Three windows that run the transfers of surplus letters and letter licences and show how they
 * go. Each click handler disables its buttons, runs the transfer synchronously and hands it
 * m_lines for the log and a callback for progress; the callback moves the bar and redraws the log.
 * A DbError is shown through FormatDbError, and the buttons are enabled again on that path too.
 * The two receiving windows first ask before local rows are replaced.
 */
#include "exchange/site/surplus_forms.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/site/surplus_letters.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace exchange
{

namespace
{

// Asked before a copy that replaces local rows; true goes on.
bool askReplace(const QString& text)
{
    // Any answer other than Yes stops the copy.
    return PersianRemovalDlg(text, MsgDlgType::Confirmation,
                             MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
}

const QString kSurplusFailed = QStringLiteral("بروز آوري اطلاعات با مشکل مواجه شد .");
const QString kSurplusDone = QStringLiteral("بروز آوري با موفقيت انجام شد");

void frame(QWidget* w, const char* name, const QString& title)
{
    w->setObjectName(QLatin1String(name));
    w->setLayoutDirection(Qt::RightToLeft);
    w->setWindowTitle(title);
    w->resize(560, 420);
}

} // namespace

// Must run before show or step, which write to the widgets made here. The owner is their parent
// and deletes them, but placing them in a layout is left to it.
void SurplusLog::build(QWidget* owner)
{
    memo = new QPlainTextEdit(owner);
    memo->setObjectName(QStringLiteral("memLog"));
    memo->setReadOnly(true);
    QTextOption rightToLeft(Qt::AlignRight);
    rightToLeft.setTextDirection(Qt::RightToLeft);
    memo->document()->setDefaultTextOption(rightToLeft);
    progress = new QProgressBar(owner);
    progress->setTextVisible(false);
}

void SurplusLog::show(const QStringList& lines)
{
    // Replaces the whole text, so callers pass the full log and not just the new lines.
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // The transfer blocks the event loop, so the window repaints only through this call. User
    // input is left out, so no click can start or close anything in the middle of a transfer; it
    // stays queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SurplusLog::step(qint64 position, qint64 maximum)
{
    // A maximum of 0 would turn the bar into a busy indicator, so it is at least 1: step(0, 0)
    // shows 0 of 1. A position past the end is held at it: step(12, 10) shows 10 of 10.
    progress->setMaximum(int(qMax<qint64>(1, maximum)));
    progress->setValue(int(qMin(position, maximum)));
}

TFrmSendSignifications_Surplus::TFrmSendSignifications_Surplus(db::Connection& a,
                                                               const foundation::Session& s,
                                                               QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    frame(this, "FrmSendSignifications_Surplus", QStringLiteral("ارسال اطلاعات مازاد موظف ورودي"));
    // The window deletes itself when closed, so it must be created with new and not used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    btnSend = new QPushButton(QStringLiteral("ارسال اطلاعات"), this);
    log.build(this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(btnSend, 0, Qt::AlignRight);
    v->addWidget(log.memo, 1);
    v->addWidget(log.progress);
    connect(btnSend, &QPushButton::clicked, this, &TFrmSendSignifications_Surplus::sendClick);
}

void TFrmSendSignifications_Surplus::sendClick()
{
    btnSend->setEnabled(false);
    bool ok = false;
    try {
        ok = sendSurplusLetters(m_a, m_s, &m_lines, [this](qint64 p, qint64 m) {
            // The bar moves before the log is shown, because show processes the events that paint
            // both.
            log.step(p, m);
            log.show(m_lines);
        });
    } catch (const db::DbError& e) {
        // Enabled before the error is shown, since this path returns without reaching the end of
        // the handler.
        btnSend->setEnabled(true);
        FormatDbError(m_a, e.text());
        return;
    }
    // Brings in lines added after the last progress call.
    log.show(m_lines);
    // False is a failure the transfer reported itself; database errors have already left through
    // the catch.
    ShowPersianMessage(ok ? kSurplusDone : kSurplusFailed);
    btnSend->setEnabled(true);
}

TFrmReceiveSignifications_Surplus::TFrmReceiveSignifications_Surplus(db::Connection& a,
                                                                     const foundation::Session& s,
                                                                     QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    frame(this, "FrmReceiveSignifications_Surplus", QStringLiteral("دريافت ابلاغ هاي موظف خروجي"));
    setAttribute(Qt::WA_DeleteOnClose);
    btnReceive = new QPushButton(QStringLiteral("دريافت اطلاعات"), this);
    log.build(this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(btnReceive, 0, Qt::AlignRight);
    v->addWidget(log.memo, 1);
    v->addWidget(log.progress);
    connect(btnReceive, &QPushButton::clicked, this,
            &TFrmReceiveSignifications_Surplus::receiveClick);
}

void TFrmReceiveSignifications_Surplus::receiveClick()
{
    // Asked before anything is disabled or sent, so a refusal leaves the window as it was.
    if (!askReplace(QStringLiteral("ابلاغ هاي موظف خروجي پرسنل منطقه در سال جاري که در اين پايگاه "
                                   "داده است با ابلاغ هاي دريافتي از سايت جايگزين مي شود . آيا "
                                   "ادامه مي دهيد ؟")))
        return;
    btnReceive->setEnabled(false);
    SurplusReceive outcome = SurplusReceive::Failed;
    try {
        outcome = receiveSurplusLetters(m_a, m_s, &m_lines, [this](qint64 p, qint64 m) {
            log.step(p, m);
            log.show(m_lines);
        });
    } catch (const db::DbError& e) {
        btnReceive->setEnabled(true);
        FormatDbError(m_a, e.text());
        return;
    }
    log.show(m_lines);
    // Having no letters to receive is neither success nor failure and gets its own message.
    if (outcome == SurplusReceive::NoLetters)
        ShowPersianMessage(QStringLiteral("پرسنلي در اين منطقه ابلاغ منطقه مازاد ندارد و اطلاعاتي "
                                          "براي دريافت  وجود ندارد"));
    else
        ShowPersianMessage(outcome == SurplusReceive::Done ? kSurplusDone : kSurplusFailed);
    btnReceive->setEnabled(true);
}

TFrmGetLicenseFromWeb::TFrmGetLicenseFromWeb(db::Connection& a, const foundation::Session& s,
                                             QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    // Unlike the two windows above, this dialog does not delete itself on closing; that is left to
    // its parent or creator.
    frame(this, "FrmGetLicenseFromWeb", QStringLiteral("دريافت اطلاعات مجوز كميته از سايت"));
    chkLicense = new QCheckBox(QStringLiteral("مجوز صدور ابلاغ"), this);
    chkLicense->setChecked(true);
    btnReceive = new QPushButton(QStringLiteral("دريافت"), this);
    btnClose = new QPushButton(QStringLiteral("خروج"), this);
    log.build(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReceive);
    buttons->addWidget(btnClose);
    buttons->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addWidget(chkLicense);
    v->addWidget(log.memo, 1);
    v->addWidget(log.progress);
    v->addLayout(buttons);
    connect(btnReceive, &QPushButton::clicked, this, &TFrmGetLicenseFromWeb::receiveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmGetLicenseFromWeb::receiveClick()
{
    // With the box cleared there is nothing to receive, and the click ends without a message.
    if (!chkLicense->isChecked()) return;
    if (!askReplace(QStringLiteral("مجوزهاي ابلاغ منطقه در سال جاري که در اين پايگاه داده است با "
                                   "مجوزهاي دريافتي از سايت جايگزين مي شود . آيا ادامه مي دهيد ؟")))
        return;
    btnReceive->setEnabled(false);
    // The close button is disabled as well, because the callback keeps writing to this dialog's
    // widgets until the transfer ends.
    btnClose->setEnabled(false);
    // The rule and heading set this run apart in the log, and are shown at once so the user sees
    // the start before the first progress call.
    m_lines << QStringLiteral("-----------------------------------------------------")
            << chkLicense->text() + QStringLiteral(".....");
    log.show(m_lines);
    try {
        // No closing message follows as in the other windows: the outcome is read from the log
        // lines alone, unless a database error is raised.
        receiveLetterLicenses(m_a, m_s, &m_lines, [this](qint64 p, qint64 m) {
            log.step(p, m);
            log.show(m_lines);
        });
    } catch (const db::DbError& e) {
        // No return here, unlike the other handlers: the lines written before the error are still
        // shown, and the shared end enables both buttons.
        FormatDbError(m_a, e.text());
    }
    log.show(m_lines);
    btnReceive->setEnabled(true);
    btnClose->setEnabled(true);
}

} // namespace exchange
