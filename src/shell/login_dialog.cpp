/*
 * Runs the login: the constructor builds the dialog and restores the last choices, and
 * FillLoginRegions then lists the user's regions over a short-lived connection of its own. OK
 * opens the session's connection, authenticates, runs the checks and the upgrade, and accepts; the
 * maintenance shortcut reaches the same end by a code instead of a user. Work outside the dialog
 * goes through the callbacks of LoginContext. The caller learns the outcome from the dialog's
 * result together with the session's LoginStatus and LoginError, and since a callback may end the
 * program, both paths ask `ending` after opening the session.
 */
#include "shell/login_dialog.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "platform/user_settings.h"
#include "server/schema/schema.h"
#include "shell/connection_config.h"
#include "shell/database_reach.h"
#include "shell/security_defaults.h"
#include "shell/session_start.h"
#include "shell/small_forms.h"
#include "widgets/corner_button.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell
{

namespace
{

// The close cross and the reload arrow are drawn, not taken from a font that the dialog would
// load for one glyph.
QIcon drawnIcon(bool cross)
{
    // 32 pixels at a ratio of 2 give a drawing area of 16 by 16 units, so the coordinates below
    // centre on (8, 8) and the icon stays sharp on a dense screen.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1f, 0x3f, 0x73);
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    if (cross) {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else {
        // Three quarters of a circle from the top, clockwise, in Bezier quarters.
        constexpr double k = 0.5523 * 5; // a quarter circle's control distance, radius 5
        // With y growing downwards, the path runs from the top (8, 3) over the left (3, 8) and the
        // bottom (8, 13) to the right (13, 8), leaving the upper right quarter open. k is about
        // 2.76, so the first control point lies at (5.24, 3).
        QPainterPath arc(QPointF(8, 3));
        arc.cubicTo(QPointF(8 - k, 3), QPointF(3, 8 - k), QPointF(3, 8));
        arc.cubicTo(QPointF(3, 8 + k), QPointF(8 - k, 13), QPointF(8, 13));
        arc.cubicTo(QPointF(8 + k, 13), QPointF(13, 8 + k), QPointF(13, 8));
        p.drawPath(arc);
        // The arrowhead sits on the arc's starting point and points right into the gap. It is
        // filled without a pen, which would widen it by the line's thickness.
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(8, 0.8), QPointF(11.2, 3), QPointF(8, 5.2)}));
    }
    return QIcon(pixmap);
}

// A flat button showing only its drawn icon (a push button would measure a Latin sample text
// for its size, and so load a Latin face).
QToolButton* iconButton(bool cross, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(drawnIcon(cross));
    b->setAutoRaise(true);
    // Lets a click give the button the focus, not only Tab; the edit that loses the focus can then
    // emit editingFinished before the button acts.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

// The session must be set, as it is used at once. Widgets and connections come first, then the
// stored values while Loading is true, so that restoring several of them leads to one fill of the
// regions at the end and not to one for each change.
TfrmLogin::TfrmLogin(LoginContext context, QWidget* parent)
    : QDialog(parent), m_c(std::move(context))
{
    foundation::Session& s = *m_c.session;
    setWindowTitle(QStringLiteral("ورود به سيستم"));
    // The style sheet below selects by this name and by loginTitle; renaming either object loses
    // its look without an error.
    setObjectName(QStringLiteral("frmLogin"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowFlag(Qt::FramelessWindowHint);
    setStyleSheet(QStringLiteral(
        "#frmLogin { background: #eef3fa; border: 2px solid #3d6aa8; border-radius: 12px; }"
        "#loginTitle { color: #1f3f73; font-size: 15pt; font-weight: bold; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 18);
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("ورود به سيستم"), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    btnCancel = iconButton(true, this);
    btnCancel->setFixedSize(28, 28);
    btnCancel->setToolTip(QStringLiteral("انصراف"));
    top->addWidget(title);
    top->addStretch();
    top->addWidget(btnCancel);
    outer->addLayout(top);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    txtUserCode = new QLineEdit(this);
    txtUserCode->setLayoutDirection(Qt::LeftToRight);
    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setLayoutDirection(Qt::LeftToRight);
    cmbDataBase = new QComboBox(this);
    cmbServer = new QComboBox(this);
    cmdRegions = new QComboBox(this);
    cmdRegions->setMinimumWidth(240);
    btn1 = iconButton(false, this);
    btn1->setFixedWidth(28);
    btn1->setToolTip(QStringLiteral("بازخواني مناطق"));
    auto* regionRow = new QHBoxLayout;
    regionRow->addWidget(cmdRegions, 1);
    regionRow->addWidget(btn1);
    form->addRow(QStringLiteral("كد كاربر :"), txtUserCode);
    form->addRow(QStringLiteral("كلمه عبور :"), txtPassword);
    form->addRow(QStringLiteral("پايگاه داده :"), cmbDataBase);
    form->addRow(QStringLiteral("سرور :"), cmbServer);
    form->addRow(QStringLiteral("منطقه :"), regionRow);
    outer->addLayout(form);

    auto* bottom = new QHBoxLayout;
    auto* ok = new TConerBtn(this);
    ok->setText(QStringLiteral("تاييد"));
    ok->setObjectName(QStringLiteral("btnOk"));
    btnOk = ok;
    btnOk->setDefault(true);
    btnOk->setMinimumWidth(100);
    Lbl_Version = new QLabel(this);
    bottom->addWidget(new QLabel(QStringLiteral("نگارش :"), this));
    bottom->addWidget(Lbl_Version);
    bottom->addStretch();
    bottom->addWidget(btnOk);
    outer->addLayout(bottom);

    // The action has no button or menu entry; adding it to the dialog is what makes its shortcut
    // work while the dialog is active.
    auto* maintenance = new QAction(this);
    maintenance->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    addAction(maintenance);
    connect(maintenance, &QAction::triggered, this, &TfrmLogin::maintenanceAccess);
    connect(btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
    connect(btnCancel, &QToolButton::clicked, this, &TfrmLogin::cancel);
    connect(btn1, &QToolButton::clicked, this, &TfrmLogin::reloadOnUserRequest);
    // Emitted when Enter is pressed or the edit loses the focus, so the regions follow the user
    // code without a refill at each letter.
    connect(txtUserCode, &QLineEdit::editingFinished, this, [this] {
        if (!Loading) FillLoginRegions();
    });
    txtPassword->installEventFilter(this);
    cmdRegions->installEventFilter(this);
    txtUserCode->installEventFilter(this);

    // Construction, in the order the session expects.
    Loading = true;
    const bool multi = s.MultiDB;
    form->setRowVisible(cmbDataBase, multi);
    form->setRowVisible(cmbServer, multi);
    if (multi) {
        // The boxes are filled before their change handlers are connected, so the first database
        // and server are put into the session by hand; otherwise it would not name the entries
        // that the boxes show.
        for (const auto& d : s.DbNameLists)
            cmbDataBase->addItem(d.DisplayName);
        cmbServer->addItems(s.ServerNames);
        if (!s.DbNameLists.isEmpty()) s.DbName = s.DbNameLists.first().DbName;
        if (!s.ServerNames.isEmpty()) s.ServerName = s.ServerNames.first();
    }
    // The box holds the names in the order of DbNameLists, so its index finds the entry there: the
    // box shows DisplayName, the session needs DbName. An emptied box reports -1, which leaves the
    // session unchanged.
    connect(cmbDataBase, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0 && i < m_c.session->DbNameLists.size())
            m_c.session->DbName = m_c.session->DbNameLists.at(i).DbName;
        if (!Loading) FillLoginRegions();
    });
    connect(cmbServer, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) m_c.session->ServerName = cmbServer->itemText(i);
        if (!Loading) FillLoginRegions();
    });
    // Restored after the handlers are connected, so that a changed index also writes its database
    // or server into the session. A name that is no longer listed gives -1 and the first entry
    // stays; a stored region that is not a number becomes 0.
    if (m_c.registry) {
        txtUserCode->setText(m_c.registry->readString(platform::UserSettings::UserMultiRGN));
        const int db =
            cmbDataBase->findText(m_c.registry->readString(platform::UserSettings::DBMultiRGN));
        if (db >= 0) cmbDataBase->setCurrentIndex(db);
        PreferredRegion = m_c.registry->readString(platform::UserSettings::RegionMultiRGN).toInt();
        const int sv =
            cmbServer->findText(m_c.registry->readString(platform::UserSettings::ServerMultiRGN));
        if (sv >= 0) cmbServer->setCurrentIndex(sv);
    }
    MustChangePassword = false;
    // Trimmed and upper-cased on both sides, so " pc1 " equals "PC1"; an empty name matches no
    // computer. A match replaces the user code restored above.
    const QString machine = s.MaintenanceMachine.trimmed().toUpper();
    // The machine's name comes from a file its users can write, and the admin key is kept only
    // as a hash: the user code is filled, the key is typed.
    if (!machine.isEmpty() && m_c.computerName.trimmed().toUpper() == machine)
        txtUserCode->setText(QStringLiteral("admin"));
    // Cleared before the fill, so that from here on the user's changes refill the list.
    Loading = false;
    FillLoginRegions();
    adjustSize();
}

// A mask is a fixed shape, so it is built anew for each size. Its radius of 12 matches the border
// radius in the style sheet; a change to one needs the other.
void TfrmLogin::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The window takes the shape of its rounded border.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the desktop: the main window shows only after the login.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Lbl_Version->setText(programBuildVersion());
    // The focus goes to what is still to be typed: with a remembered code and no password, to the
    // password. The last test overrides this choice and goes to OK when a password is already
    // there.
    if (!txtUserCode->text().isEmpty())
        txtPassword->setFocus();
    else
        txtUserCode->setFocus();
    if (!txtPassword->text().isEmpty()) btnOk->setFocus();
}

// The selection of the user code waits for a zero timer because a click places the cursor after
// the focus has arrived, which would undo a selection made at once.
bool TfrmLogin::eventFilter(QObject* watched, QEvent* event)
{
    // The kept code is selected as the user comes to it, by a click too: typing replaces it.
    if (watched == txtUserCode && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtUserCode, &QLineEdit::selectAll);
    // Tab moves the focus on its press, so the release seen here is usually that of the Tab which
    // brought the user into the password; the one leaving it is released in the next widget.
    if (!Loading && watched == txtPassword && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) FillLoginRegions();
    }
    // Only the user moving into the list reloads it: focus that comes back from its own popup or
    // from a closed message box does not.
    if (!Loading && watched == cmdRegions && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason)
            reloadOnUserRequest();
    }
    // The events are only watched, not swallowed: the edits and the list still handle them.
    return QDialog::eventFilter(watched, event);
}

// The request for a user code belongs to the user's own reload; the automatic refills call
// FillLoginRegions directly and stay quiet when the code is empty.
void TfrmLogin::reloadOnUserRequest()
{
    if (txtUserCode->text().trimmed().isEmpty()) {
        m_c.message(QStringLiteral("ابتدا نام کاربري را وارد کنيد"), false);
        return;
    }
    FillLoginRegions();
}

// Rebuilds the region list over a connection that lives only inside the try block, leaving the
// session's own connection alone. It runs in the calling thread, so the dialog waits for the
// database meanwhile. OK is enabled again only if at least one region was listed.
void TfrmLogin::FillLoginRegions()
{
    // Read before the list is cleared, which would lose the pick; with nothing selected, as at the
    // first fill, the remembered region is used.
    const int keep =
        cmdRegions->currentData().isValid() ? cmdRegions->currentData().toInt() : PreferredRegion;
    cmdRegions->blockSignals(true);
    cmdRegions->clear();
    btnOk->setEnabled(false);
    QString superuser;
    QString unreachable, detail;
    bool connected = false;
    const db::ConnectionSettings settings = connectionSettings(*m_c.session, 2);
    try {
        // Opening a missing SQLite file creates an empty one by default, so its presence is tested
        // first. The error comes before `connected` is set and is therefore told as an unreachable
        // database.
        if (settings.driver == db::Driver::SQLite && !QFile::exists(settings.database))
            throw db::DbError(QStringLiteral("no database file: ") + settings.database);
        db::Connection probe;
        // A superuser's login reads nothing; a database of another program is left as it is: no
        // list is read from it.
        probe.afterConnect = [&superuser, &connected](db::Connection& c) {
            // Set before the checks, to tell the two kinds of error apart: a failure up to here is
            // reported as unreachable, a refusal below is not. A schema version of 0, for example,
            // ends with an empty list and no message from this method.
            connected = true;
            superuser = superuserRefusal(c);
            if (!superuser.isEmpty()) throw db::DbError(superuser);
            if (server::schemaVersion(c) <= 0) throw db::DbError(server::schemaRefusal(c));
        };
        probe.open(settings);
        // The whole list is read before the first entry is added, so a database error here leaves
        // the box empty and not half filled. The password service is optional for this reading.
        const QList<RegionItem> items =
            m_c.passwords
                ? loginRegions(probe, txtUserCode->text(), txtPassword->text(), *m_c.passwords)
                : loginRegions(probe, txtUserCode->text(), txtPassword->text());
        for (const RegionItem& i : items)
            cmdRegions->addItem(i.text, i.code);
    } catch (const db::DbError& e) {
        // The list keeps what was loaded.
        if (!connected) {
            unreachable = unreachableMessage(e, settings);
            detail = e.text();
        }
    }
    // The user's own pick wins over the remembered region.
    int pick = cmdRegions->findData(keep);
    // With region 12 kept and 10, 12, 15 loaded, the pick is index 1; with 10 and 15 only,
    // findData gives -1 and the first entry is taken. An empty list keeps -1, which selects
    // nothing.
    if (pick < 0 && cmdRegions->count() > 0) pick = 0;
    cmdRegions->setCurrentIndex(pick);
    cmdRegions->blockSignals(false);
    btnOk->setEnabled(cmdRegions->count() > 0);
    // The program does not start on such a login.
    if (!superuser.isEmpty() && m_c.message && !(m_c.ending && m_c.ending()))
        m_c.message(superuser, true);
    // Called after a successful fill too: the empty text clears the remembered cause, so the same
    // failure is told again if it returns later.
    tellUnreachable(unreachable, detail);
}

void TfrmLogin::tellUnreachable(const QString& message, const QString& detail)
{
    // Told once for each cause, not again at each refill; after the window has shown.
    const QString told = message + detail;
    if (told == m_toldUnreachable) return;
    // Stored before the test for an empty message, as an empty one must also replace the last
    // cause.
    m_toldUnreachable = told;
    if (message.isEmpty() || !m_c.unreachable) return;
    // The timer is bound to the dialog and is dropped if the dialog is destroyed first. Whether
    // the program is ending is asked when it fires, since that may change in between.
    QTimer::singleShot(0, this, [this, message, detail] {
        if (!(m_c.ending && m_c.ending())) m_c.unreachable(message, detail);
    });
}

// A refused login or a missing entry leaves the dialog open for another try; a database error, an
// ending program or a fatal outcome rejects it. The steps after authentication run in a fixed
// order: checks, upgrade, remembering the choices, accept.
void TfrmLogin::btnOkClick()
{
    foundation::Session& s = *m_c.session;
    if (cmdRegions->currentIndex() < 0) {
        m_c.message(QStringLiteral("لطفا منطقه کاربر را مشخص کنيد"), false);
        return;
    }
    const int region = cmdRegions->currentData().toInt();
    s.LoginRegionCode = region;
    s.UserCode = txtUserCode->text();
    // The trim serves this test only: a code typed with spaces around it goes on to the
    // authentication as typed.
    if (txtUserCode->text().trimmed().isEmpty() || txtPassword->text().trimmed().isEmpty()) {
        m_c.message(QStringLiteral("كد كاربر و كلمه عبور را وارد نماييد"), false);
        return;
    }
    LoginResult r;
    try {
        m_c.openSession(false);
        // Opening the session runs the connect checks, which may end the program without throwing;
        // authentication must not follow then.
        if (m_c.ending()) {
            reject();
            return;
        }
        r = authenticate(*m_c.a, s, txtUserCode->text(), txtPassword->text(), region,
                         *m_c.passwords);
    } catch (const db::DbError& e) {
        if (m_c.ending()) {
            reject();
            return;
        }
        // The status and the error's text are left in the session for the caller, as the dialog
        // shows no message for this failure itself.
        s.LoginStatus = -2;
        s.LoginError = e.text();
        reject();
        return;
    }
    if (r.outcome == LoginOutcome::EndProgram) {
        m_c.message(r.message, true);
        reject();
        return;
    }
    if (r.outcome == LoginOutcome::Refused) {
        m_c.message(r.message, false);
        return;
    }
    // Filled before the later steps, which can still reject the dialog; these fields count as a
    // login only together with an accepted result.
    LoggedUserId = r.userId;
    LoggedUserCode = r.userCode;
    LoggedUserName = r.userName;
    MustChangePassword = r.mustChangePassword;

    // Both checks finish before a message is shown, so the message boxes stay outside the step
    // whose database errors afterLogin handles.
    QStringList notices;
    bool singleRegion = false;
    if (!afterLogin([&] {
            notices = checkDatabaseSettings(*m_c.a, s);
            singleRegion = isSingleRegionDatabase(*m_c.a);
        }))
        return;
    for (const QString& m : notices)
        m_c.message(m, false);
    // Tested before the upgrade, so a database turned away here does not have its schema changed
    // by this login.
    if (singleRegion) {
        m_c.message(singleRegionMessage(), true);
        reject();
        return;
    }
    if (s.LoginStatus == 1 && !afterLogin([this] {
            if (m_c.upgrade) m_c.upgrade();
        }))
        return;
    // Written only when the steps above have passed, so a failed login does not replace the last
    // good choices. Database and server are kept by their displayed text because the constructor
    // looks them up by text; the region is kept by its code.
    if (m_c.registry) {
        m_c.registry->writeString(platform::UserSettings::UserMultiRGN, txtUserCode->text());
        m_c.registry->writeString(platform::UserSettings::DBMultiRGN, cmbDataBase->currentText());
        m_c.registry->writeString(platform::UserSettings::ServerMultiRGN, cmbServer->currentText());
        m_c.registry->writeString(platform::UserSettings::RegionMultiRGN, QString::number(region));
    }
    PreferredRegion = region;
    accept();
    if (m_c.persianKeyboard) m_c.persianKeyboard();
}

// The second way in, by code and without a user: LoggedUserId and its companions are not set on
// this path. A cancelled prompt or a wrong code returns to the open dialog with no message.
void TfrmLogin::maintenanceAccess()
{
    TGetPassFrm* prompt = m_c.passwordPrompt ? m_c.passwordPrompt() : nullptr;
    if (!prompt) return;
    // The prompt is supplied by the context and not deleted here, so its edit is cleared before
    // use and again once the code is read; otherwise the text would remain in it.
    prompt->Pass->clear();
    prompt->exec();
    if (!prompt->Accepted) return;
    const QString typed = prompt->Pass->text();
    prompt->Pass->clear();
    foundation::Session& s = *m_c.session;
    // The code is kept in the database: the connection opens (its checks refuse a database that
    // is not ours) before the code is compared; a wrong code closes it again.
    try {
        m_c.openSession(true);
        if (!m_c.ending() && !guardKeyMatches(*m_c.a, GuardKey::MaintenanceCode, typed)) {
            m_c.a->close();
            return;
        }
    } catch (const db::DbError& e) {
        // When the program is already ending, the session's status is left alone and the dialog
        // just closes.
        if (!m_c.ending()) {
            s.LoginStatus = -2;
            s.LoginError = e.text();
        }
        reject();
        return;
    }
    if (m_c.ending()) {
        reject();
        return;
    }
    // The upgrade does not depend on LoginStatus here, which becomes 1 only below.
    if (!afterLogin([this] {
            if (m_c.upgrade) m_c.upgrade();
        }))
        return;
    // Set last, so a failed upgrade does not leave the session marked as a master login.
    s.MasterLogin = true;
    s.LoginStatus = 1;
    accept();
}

// On false the dialog has already been rejected, so the caller must return at once. Only database
// errors are caught; other exceptions pass through.
bool TfrmLogin::afterLogin(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const db::DbError& e) {
        if (!m_c.ending() && m_c.fatalDbError) m_c.fatalDbError(e.text());
        reject();
        return false;
    }
}

void TfrmLogin::cancel()
{
    // The 0 replaces a status left by an earlier try, so the caller can tell leaving from the -2
    // of a database error.
    m_c.session->LoginStatus = 0;
    reject();
}

} // namespace shell
