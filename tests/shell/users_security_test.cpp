/*
 * Drives the users, parameters, login and password windows with simulated clicks and keys, and
 * checks what reaches the database and what the user sees. Most tests log in as the administrator
 * through window(), open the users window with usersWindow(), edit a grid row and press the
 * navigator's Post button. A ModalAnswerer in scope collects the message texts raised meanwhile:
 * none means the save went through, one means it was refused. The login tests build their own
 * LoginContext instead, whose callbacks take the place of message boxes and of opening the
 * connection.
 */
#include "core/abort.h"
#include "core/access.h"
#include "core/data_set.h"
#include "logged_window.h"
#include "modal_answerer.h"
#include "server/demo/demo_data.h"
#include "shell/all_parameters_form.h"
#include "shell/change_password_form.h"
#include "shell/login_dialog.h"
#include "shell/main_actions.h"
#include "shell/main_window.h"
#include "shell/security_defaults.h"
#include "shell/users_form.h"
#include "shell/users_logic.h"
#include "support/grid_typing.h"
#include "support/shots.h"
#include "support/typing.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/keyboard_layout.h"
#include "widgets/window_notice.h"

#include <QComboBox>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QWindow>

using namespace rztest;

namespace
{

class UsersSecurityTest : public LoggedWindowTest
{
protected:
    // The main window at 1366x768 after the real login of the user, in the demo's region.
    std::unique_ptr<shell::Tadmin> window(const QString& user, const QString& password)
    {
        return loggedWindow(user, password, demo::kRegion);
    }
    // The users window, opened by its command as the administrator opens it.
    static shell::TFrmusersroles* usersWindow(shell::Tadmin& w)
    {
        w.actions()->execute(QStringLiteral("ActUsersRoles"));
        // The users window is one of several possible subwindows, so it is found by its type;
        // qobject_cast gives null for the others. The result belongs to the main window, so a test
        // must keep that window alive while it uses the form, and must check for null first.
        for (QMdiSubWindow* sub : w.mdiArea()->subWindowList())
            if (auto* f = qobject_cast<shell::TFrmusersroles*>(sub->widget())) return f;
        return nullptr;
    }
    // Clicks the tick box of a flag cell where the style draws it.
    static void clickTick(DataGrid* grid, int row, const QString& field)
    {
        const QModelIndex i = grid->model()->index(row, grid->columnOfField(field));
        // The cell has to be in view before its rectangle is taken: visualRect is in viewport
        // coordinates, and a click on a cell scrolled out of sight would miss it.
        grid->scrollTo(i);
        QStyleOptionViewItem opt;
        opt.initFrom(grid->viewport());
        opt.rect = grid->visualRect(i);
        // The style needs the same facts it has when it paints: that there is a check box at all,
        // and the layout direction, which decides on which side of the cell the box lies.
        opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        opt.direction = grid->layoutDirection();
        const QRect tick =
            grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, tick.center());
    }
    static int rowOf(DataSet& set, const QString& field, const QVariant& value)
    {
        // Gives the first matching record, or -1. The result is used as a grid row too, so the
        // grid must show the records in the order of the data set.
        for (int r = 0; r < set.recordCount(); ++r)
            if (set.value(r, set.fieldIndex(field)) == value) return r;
        return -1;
    }
    int count(const QString& sql, const QVariantList& values = {})
    {
        return a().scalar(sql, values).toInt();
    }
};
RZ_INSTANTIATE_DB_TEST(UsersSecurityTest);

} // namespace

// A role marked inactive in the users window grants nothing at the user's next login.
TEST_P(UsersSecurityTest, AnInactiveRoleGrantsNoneOfItsUnits)
{
    // The smallest positive unit code that role 1 opens. If the role opens none, MIN gives NULL,
    // toInt makes it 0 and the next assertion stops the test before it can pass for nothing.
    const int unit =
        a().scalar(QStringLiteral("SELECT MIN(u.code) FROM al_units u INNER JOIN "
                                  "al_rolesunits ru ON ru.unit_id = u.id WHERE "
                                  "ru.role_id = 1 AND ru.hasaccess = 1 AND u.code > 0"))
            .toInt();
    ASSERT_GT(unit, 0);
    // The starting point has to be access granted, or the refusal expected after the tick would
    // prove nothing about the tick.
    ASSERT_TRUE(foundation::HasAccess(a(), clerk(), unit));
    // The demo's grant has no date, which the window asks for before a grant is saved.
    a().exec(QStringLiteral("UPDATE al_usersroles SET assign_date = ? WHERE user_id = ?"),
             {QDateTime(QDate(2025, 9, 1), QTime(0, 0)), demo::kClerk});

    ModalAnswerer answers;
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    const int clerkRow = rowOf(*form->QUsers, QStringLiteral("id"), demo::kClerk);
    ASSERT_GE(clerkRow, 0);
    // Choosing the clerk's row comes before reading QUsersRoles, which follows the chosen user;
    // the search for role 1 below would otherwise run over another user's grants.
    clickGridCell(form->gridUsers, clerkRow, QStringLiteral("usercode"));
    QTabBar* tabs = form->pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    const int roleRow = rowOf(*form->QUsersRoles, QStringLiteral("role_id"), 1);
    ASSERT_GE(roleRow, 0);
    clickTick(form->gridRoles, roleRow, QStringLiteral("inactive"));
    // The tick alone only edits the row; Post writes it, and the count then looks for inactive = 1
    // in the table itself.
    QTest::mouseClick(form->navRoles->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_usersroles WHERE user_id = ? AND "
                                   "role_id = 1 AND inactive = 1"),
                    {demo::kClerk}),
              1);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'/').toStdString();

    EXPECT_FALSE(foundation::HasAccess(a(), clerk(), unit));
    // Ticked off again, the role grants again.
    clickTick(form->gridRoles, roleRow, QStringLiteral("inactive"));
    QTest::mouseClick(form->navRoles->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_TRUE(foundation::HasAccess(a(), clerk(), unit));
}

// A code that reads as another user's code is refused, whatever letters or invisible
// characters make it differ; a code that reads differently is taken.
TEST_P(UsersSecurityTest, CodesThatReadAsAnotherUsersAreRefused)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    const QString refused = QStringLiteral("كد كاربر تكراري مي باشد");
    struct Case {
        QString code;
        // True when the code is accepted and a user is added, not when the code is already in use.
        bool taken;
    };
    // The order matters: accepted codes stay in the table and later rows are compared with them.
    // "modir" has to be saved before its look-alikes with the Greek omicron and the no-break
    // space, and the Persian kaf and yeh before the Arabic ones. The last row shows that a code
    // which merely begins like another is still free.
    const Case cases[] = {
        {QStringLiteral("modir"), true},
        {QStringLiteral("\u06a9\u0627\u0645\u06cc"), true},  // Persian kaf and yeh
        {QStringLiteral("\u0430dmin"), false},               // Cyrillic a
        {QStringLiteral("m\u03bfdir"), false},               // Greek omicron
        {QStringLiteral("admin\u200b"), false},              // zero-width space
        {QStringLiteral("kar\u200dbar1"), false},            // zero-width joiner
        {QStringLiteral("kar\u00adbar1"), false},            // soft hyphen
        {QStringLiteral("modir\u00a0"), false},              // no-break space
        {QStringLiteral("KARBAR1"), false},                  // case
        {QStringLiteral("adm\u0131n"), false},               // dotless i
        {QStringLiteral("\u0643\u0627\u0645\u064a"), false}, // Arabic kaf and yeh
        {QStringLiteral("\u200b\u2060"), false},             // nothing visible
        {QStringLiteral("modir2"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // Counted anew in each pass, because every accepted code has added a row by then.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM al_users"));
        ModalAnswerer answers;
        QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
        const int row = form->QUsers->recNo();
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("usercode"), c.code);
        // Each pass has a name of its own, ending in 1, 2, 3 and so on, so that a refusal cannot
        // come from the check for duplicate names.
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("name"),
                         QStringLiteral("كاربر آزمون %1").arg(++n));
        QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
        if (c.taken) {
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'/').toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), before + 1);
            continue;
        }
        ASSERT_EQ(answers.texts().size(), 1) << answers.texts().join(u'/').toStdString();
        // Two messages are right here: a code made of invisible characters alone may be refused as
        // missing rather than as a duplicate.
        EXPECT_TRUE(answers.texts().first().contains(refused) ||
                    answers.texts().first().contains(QStringLiteral("كد كاربر را وارد نماييد")))
            << answers.texts().first().toStdString() << " / "
            << form->QUsers->text(QStringLiteral("usercode")).toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), before);
        // The refused row is still being edited; it is dropped so that the next Insert starts from
        // a clean list.
        QTest::mouseClick(form->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
    }

    // Renaming a user to a code that reads as the administrator's is refused too.
    const int clerkRow = rowOf(*form->QUsers, QStringLiteral("id"), demo::kClerk);
    ASSERT_GE(clerkRow, 0);
    ModalAnswerer answers;
    // This edits an existing row, so the check has to run on updates as well as on inserts, and
    // the stored code must still be karbar1 afterwards.
    typeIntoGridCell(form->gridUsers, clerkRow, QStringLiteral("usercode"),
                     QStringLiteral("\u0430dmin"));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts().first().contains(refused));
    EXPECT_EQ(
        a().scalar(QStringLiteral("SELECT usercode FROM al_users WHERE id = ?"), {demo::kClerk})
            .toString(),
        QStringLiteral("karbar1"));
}

// Only the administrator sets the keys that decide who is administrator or maintainer: a clerk
// with the parameters window sees no key fields, and a key sent anyway is refused unwritten.
TEST_P(UsersSecurityTest, OnlyTheAdministratorSetsTheSecurityKeys)
{
    const foundation::Session s = clerk();
    {
        shell::TfrmAllParameters form(a(), s, {});
        // The form is never shown, so isVisible would be false for any child. isVisibleTo asks
        // whether the group would appear if the form were shown, which is the question here.
        EXPECT_FALSE(form.grpKeys->isVisibleTo(&form));
    }
    const auto stored = [this] {
        // Reads the table on each call, so the two readings before and after the attempt are
        // independent.
        return a()
            .scalar(QStringLiteral("SELECT paramvalue FROM al_parameters WHERE paramname = "
                                   "'MAINTENANCECODE'"))
            .toString();
    };
    const QString before = stored();
    shell::NewGuardKeys keys;
    // The code and its repetition agree, so the save cannot be refused for a mismatch; what
    // remains is who is asking.
    keys.maintenanceCode = keys.maintenanceCodeAgain = QStringLiteral("clerk-code");
    EXPECT_THROW(shell::saveAllParameters(a(), s, QStringLiteral("1"), s.YearId, s.StatisticId,
                                          false, {}, keys),
                 Abort);
    EXPECT_EQ(stored(), before);
    // The raw text being unchanged is checked above; this checks the effect, that the old code
    // still opens and the clerk's does not.
    EXPECT_TRUE(shell::guardKeyMatches(a(), shell::GuardKey::MaintenanceCode,
                                       rztest::demo::kMaintenanceCode));
    EXPECT_FALSE(shell::guardKeyMatches(a(), shell::GuardKey::MaintenanceCode,
                                        QStringLiteral("clerk-code")));
}

// The region page's arrows, as drawn, point from the list a region leaves to the list it joins.
TEST_P(UsersSecurityTest, RegionArrowsPointWhereTheRegionGoes)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    clickGridCell(form->gridUsers, rowOf(*form->QUsers, QStringLiteral("id"), demo::kClerk),
                  QStringLiteral("usercode"));
    QTabBar* tabs = form->pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    // The clerk starts with one region held and one candidate. The click on the add button below
    // must turn this into two held and none left.
    ASSERT_EQ(form->gridCandidates->rowCount(), 1);
    // The arrow a button shows: the glyph its text is drawn with in the button's direction
    // (a right-to-left run draws "<" with the glyph of ">").
    const auto shown = [](QPushButton* b) -> QChar {
        // The text of the button is not enough, because bidirectional layout mirrors angle
        // brackets. The text is laid out in the button's direction, and the first glyph really
        // drawn is compared with the font's own glyphs for both brackets. If neither matches, or
        // nothing is drawn, the result is a null character, which equals neither arrow.
        QTextLayout layout(b->text(), b->font());
        QTextOption option;
        option.setTextDirection(b->layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.isEmpty() || runs.first().glyphIndexes().isEmpty()) return {};
        const QRawFont font = runs.first().rawFont();
        const quint32 glyph = runs.first().glyphIndexes().first();
        for (const QChar c : {QChar(u'<'), QChar(u'>')})
            if (font.glyphIndexesForString(QString(c)).value(0) == glyph) return c;
        return {};
    };
    const auto looksLike = [&](QPushButton* b, const QString& text) {
        // Compares the length and the first drawn glyph. On a right-to-left button whose text is
        // "<<", the glyph is that of ">", so it looks like ">>".
        return b->text().size() == text.size() && shown(b) == text.at(0);
    };
    // Centres are measured in the coordinates of the whole window, since widgets with different
    // parents cannot be compared by their own x.
    const auto x = [](QWidget* wd) { return wd->mapTo(wd->window(), wd->rect().center()).x(); };
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    for (QPushButton* b : form->pages->widget(2)->findChildren<QPushButton*>()) {
        if (looksLike(b, QStringLiteral(">>")) || looksLike(b, QStringLiteral("<<")))
            (add ? remove : add) = b;
    }
    ASSERT_NE(add, nullptr);
    ASSERT_NE(remove, nullptr);
    if (add->y() > remove->y()) std::swap(add, remove);
    // The upper button adds: a click moves the chosen candidate into the user's list.
    form->gridCandidates->setCurrentCell(0, 0);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(form->gridCandidates->rowCount(), 0);
    ASSERT_EQ(form->gridUserRegions->rowCount(), 2);
    // The side of the user's list is measured, not assumed, so the test holds in both layout
    // directions: with the list to the right of the buttons, adding must look like ">>" and
    // removing like "<<".
    const bool heldOnRight = x(form->gridUserRegions) > x(add);
    EXPECT_TRUE(looksLike(add, heldOnRight ? QStringLiteral(">>") : QStringLiteral("<<")));
    EXPECT_TRUE(looksLike(remove, heldOnRight ? QStringLiteral("<<") : QStringLiteral(">>")));
}

// With the Persian layout on, a user code typed into a new row of the users window keeps every
// key as typed, the first one too (it opens the cell's editor), and the user logs in with it
// through the login window; the name beside it still types Persian.
TEST_P(UsersSecurityTest, CodesTypedInPersianModeLogInAsTyped)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    w->keyboard().activate(platform::KeyboardLanguage::Persian);
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    DataGrid* grid = form->gridUsers;
    // Keys as a user presses them: each to the widget that has the focus.
    const auto press = [](const QString& keys) {
        for (const QChar c : keys) {
            // Looked up again for every key, because the first key opens the cell's editor and the
            // focus moves into it. Keeping the first widget would send the rest of the code to the
            // grid.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, c.toLatin1());
        }
    };
    // Small letters, capitals and a digit: a code changed by the Persian layout or by a change of
    // case would not compare equal below.
    const QString codes[] = {QStringLiteral("abcd"), QStringLiteral("KARBAR7")};
    for (const QString& code : codes) {
        SCOPED_TRACE(code.toStdString());
        {
            ModalAnswerer answers;
            // From the second pass on, the login window of the pass before was the active one, and
            // without an active window there is no focus widget for the keys.
            QApplication::setActiveWindow(w.get());
            QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
            const int row = form->QUsers->recNo();
            clickGridCell(grid, row, QStringLiteral("usercode"));
            grid->setFocus();
            press(code);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            clickGridCell(grid, row, QStringLiteral("name"));
            grid->setFocus();
            // These are the Latin keys; the layout has to turn them into Persian letters here,
            // while it left the code in the cell beside alone.
            press(QStringLiteral("lpl]"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
            // Checked before the reset, so that a message from the reset does not count against
            // the save. The reset then gives the user the default password, which the login types
            // below.
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'/').toStdString();
            QTest::mouseClick(form->btnReset, Qt::LeftButton);
        }
        // The user is looked up by the Persian form of the typed name, so finding one row already
        // proves that the name was converted.
        const db::Rows stored =
            a().query(QStringLiteral("SELECT usercode, name FROM al_users WHERE name = ?"),
                      {platform::KeyMappingLayout::toPersian(QStringLiteral("lpl]"))});
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].text(QStringLiteral("usercode")), code);
        // Frees the name for the next pass, which types the same keys and would otherwise be
        // refused for a duplicate name.
        a().exec(QStringLiteral("UPDATE al_users SET name = ? WHERE usercode = ?"),
                 {QStringLiteral("كاربر ") + code, code});
        // The login asks for a region, and the new user has none yet; without this row the region
        // could not be chosen from his list.
        a().exec(QStringLiteral("INSERT INTO al_user_regions (user_id, region_id) SELECT id, ? "
                                "FROM al_users WHERE usercode = ?"),
                 {demo::kRegion, code});

        // The login window on this database: the code and the given password typed.
        foundation::Session s;
        const db::ConnectionSettings here = database().settings();
        // SQLite needs only the database name; other drivers also need the user, the password and
        // the server, written as host and port joined by a colon.
        if (here.driver == db::Driver::SQLite) {
            s.DbName = here.database;
        } else {
            s.ServerName = here.server + u':' + QString::number(here.port);
            s.DbName = here.database;
            s.DbUser = here.user;
            s.DbPassword = here.password;
        }
        // A connection of its own, apart from the fixture's. The context holds plain pointers to
        // it and to the session, so both are declared before the login window and outlive it.
        db::Connection session;
        shell::LoginContext c;
        c.session = &s;
        c.a = &session;
        c.passwords = &m_passwords;
        // Opens the test's database whatever the flag says, so the login runs on the user just
        // made.
        c.openSession = [&](bool) { session.open(here); };
        QStringList messages;
        c.message = [&](const QString& text, bool) { messages << text; };
        c.ending = [] { return false; };
        shell::TfrmLogin login(c);
        login.show();
        QApplication::setActiveWindow(&login);
        login.txtUserCode->setFocus();
        // Selects any text already in the box, so that the typed code replaces it instead of
        // joining it.
        login.txtUserCode->selectAll();
        press(code);
        login.txtPassword->setFocus();
        QTest::keyClicks(login.txtPassword, m_passwords.defaultPassword());
        QTest::keyClick(login.txtPassword, Qt::Key_Tab);
        // The region list must be filled for the typed user before findData; on an empty list it
        // gives -1 and no region would be selected.
        login.FillLoginRegions();
        login.cmdRegions->setCurrentIndex(login.cmdRegions->findData(demo::kRegion));
        QTest::mouseClick(login.btnOk, Qt::LeftButton);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'/').toStdString();
        EXPECT_EQ(login.result(), QDialog::Accepted);
        EXPECT_EQ(login.LoggedUserCode, code);
        // The next pass must start from the Persian layout again, whatever state the login window
        // left behind.
        w->keyboard().activate(platform::KeyboardLanguage::Persian);
    }
}

// The login keeps the last user code: coming to it with a click (or Shift+Tab), the user finds it
// selected, so that a code typed replaces it.
TEST_P(UsersSecurityTest, TheKeptUserCodeIsReplacedByTyping)
{
    foundation::Session s;
    db::Connection session;
    shell::LoginContext c;
    c.session = &s;
    c.a = &session;
    c.passwords = &m_passwords;
    // Opens nothing: this test looks only at focus and selection and never presses the login
    // button.
    c.openSession = [](bool) {};
    c.message = [](const QString&, bool) {};
    c.ending = [] { return false; };
    shell::TfrmLogin login(c);
    login.txtUserCode->setText(QStringLiteral("admin"));
    login.show();
    QApplication::setActiveWindow(&login);
    // No widget has the focus until its window is active, so the focus check has to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    EXPECT_TRUE(login.txtPassword->hasFocus());
    const QRect box = login.txtUserCode->rect();
    // Clicks four pixels inside the right edge, halfway down. An ordinary click would only place
    // the cursor, and typing would mix karbar1 into admin instead of replacing it.
    QTest::mouseClick(login.txtUserCode, Qt::LeftButton, {},
                      QPoint(box.right() - 4, box.center().y()));
    // Lets work queued by the click run before the first key arrives, in case the selection is
    // made only then; the same goes for the step back with Shift+Tab.
    QApplication::processEvents();
    QTest::keyClicks(login.txtUserCode, QStringLiteral("karbar1"));
    EXPECT_EQ(login.txtUserCode->text(), QStringLiteral("karbar1"));
    // back with Shift+Tab from the password: the same
    login.txtPassword->setFocus();
    QTest::keyClick(login.txtPassword, Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    ASSERT_TRUE(login.txtUserCode->hasFocus());
    QTest::keyClicks(login.txtUserCode, QStringLiteral("modir"));
    EXPECT_EQ(login.txtUserCode->text(), QStringLiteral("modir"));
}

// The administrator's notice of built-in keys names the ini file as one left-to-right path.
TEST_P(UsersSecurityTest, TheKeyNoticeKeepsTheIniPathWhole)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    const QString ini = QStringLiteral("/home/karbar/.config/rezaroruzu/rezaroruzuDat.Ini");
    const QString text = shell::defaultSecurityNotice(
        {QStringLiteral("AdminKey"), QStringLiteral("DefaultPassword"), QStringLiteral("SiteUser")},
        ini);
    // U+2066 and U+2069 open and close a left-to-right isolate. Without them the slashes and names
    // of the path could be reordered inside right-to-left text. The section name needs the same.
    EXPECT_TRUE(text.contains(QChar(0x2066) + ini + QChar(0x2069))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar(0x2066) + QStringLiteral("[Security]") + QChar(0x2069)));
    WindowNotice* notice = WindowNotice::showIn(w.get(), shell::defaultSecurityNoticeTitle(), text);
    ASSERT_NE(notice, nullptr);
    // The picture is kept for looking at; the test itself only requires that it could be written.
    EXPECT_TRUE(notice->grab().save(shotsDir() + QStringLiteral("key_notice.png")));
}

// "درج" in the users window starts a user with nothing of the user shown before: his six letter
// limit texts are emptied, and the new user is saved with none.
TEST_P(UsersSecurityTest, ANewUserStartsWithEmptyLetterLimits)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    shell::LetterLimits limits;
    limits.orgSql = QStringLiteral("O.region_id = 1301");
    limits.orgFarsi = QStringLiteral("واحدهاي منطقه 1301");
    limits.postSql = QStringLiteral("OP.id = 1");
    limits.postFarsi = QStringLiteral("پست 1");
    limits.personnelSql = QStringLiteral("P.f_jnc = 1");
    limits.personnelFarsi = QStringLiteral("مرد");
    // The limits are written past the window, so the user list is refreshed before the clerk is
    // chosen.
    shell::UsersAdmin(a(), m_passwords, w->s).writeLimits(demo::kClerk, limits);
    form->QUsers->refresh();
    ModalAnswerer answers;
    clickGridCell(form->gridUsers, rowOf(*form->QUsers, QStringLiteral("id"), demo::kClerk),
                  QStringLiteral("usercode"));
    QTabBar* tabs = form->pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    // Joins the texts of all edit boxes on the page, so the result is empty only when each of them
    // is.
    const auto shown = [&] {
        QStringList texts;
        for (QPlainTextEdit* e : form->pages->widget(1)->findChildren<QPlainTextEdit*>())
            texts << e->toPlainText();
        return texts.join(QString());
    };
    // Shows that the clerk's limits really are on the page, or the empty texts after the insert
    // would prove nothing.
    ASSERT_TRUE(shown().contains(limits.orgFarsi));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
    EXPECT_EQ(shown(), QString());
    const int row = form->QUsers->recNo();
    typeIntoGridCell(form->gridUsers, row, QStringLiteral("usercode"), QStringLiteral("karbar5"));
    typeIntoGridCell(form->gridUsers, row, QStringLiteral("name"), QStringLiteral("كاربر پنجم"));
    QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'/').toStdString();
    // If the user was not saved, the query finds no row, the id reads as 0 and the test stops
    // here.
    const int made = count(QStringLiteral("SELECT id FROM al_users WHERE usercode = 'karbar5'"));
    ASSERT_GT(made, 0);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM al_userrolesignreclimit WHERE user_id = ?"),
              {made}),
        0);
    // Emptying the boxes for the new user must not be written back to the clerk, who was shown
    // before; all six of his texts are compared.
    EXPECT_EQ(shell::UsersAdmin(a(), m_passwords, w->s).loadLimits(demo::kClerk), limits);
}

// Two user names that differ only in the Arabic and the Persian kaf and yeh look the same in the
// list and are found as one by the search: the second is refused, as the same name is.
TEST_P(UsersSecurityTest, NamesThatTheSearchTakesAsOneAreOneName)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    shell::TFrmusersroles* form = usersWindow(*w);
    ASSERT_NE(form, nullptr);
    const QString stored =
        a().scalar(QStringLiteral("SELECT name FROM al_users WHERE id = ?"), {demo::kClerk})
            .toString();
    QString persian = stored;
    // Arabic kaf U+0643 becomes Persian U+06A9 and Arabic yeh U+064A becomes U+06CC. The assertion
    // below makes sure that the stored name had at least one of them, or the first case would just
    // repeat the third.
    persian.replace(QChar(0x0643), QChar(0x06A9)).replace(QChar(0x064A), QChar(0x06CC));
    ASSERT_NE(persian, stored);
    struct Case {
        QString name;
        bool refused;
    };
    // Leading spaces do not make a name new, but a further word does, so the comparison covers the
    // whole name and not only its beginning.
    const Case cases[] = {{persian, true},
                          {QStringLiteral("  ") + persian, true},
                          {stored, true},
                          {persian + QStringLiteral(" دو"), false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ModalAnswerer answers;
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM al_users"));
        QApplication::setActiveWindow(w.get());
        QTest::mouseClick(form->navUsers->button(DataNavigator::Insert), Qt::LeftButton);
        const int row = form->QUsers->recNo();
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("usercode"),
                         QStringLiteral("karbar6%1").arg(++n));
        typeIntoGridCell(form->gridUsers, row, QStringLiteral("name"), c.name);
        QTest::mouseClick(form->navUsers->button(DataNavigator::Post), Qt::LeftButton);
        if (c.refused) {
            ASSERT_EQ(answers.texts().size(), 1);
            EXPECT_TRUE(answers.texts()[0].contains(QStringLiteral("نام كاربر تكراري مي باشد")));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), before);
            QTest::mouseClick(form->navUsers->button(DataNavigator::Cancel), Qt::LeftButton);
        } else {
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(u'/').toStdString();
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM al_users")), before + 1);
        }
    }
}

// The notice of built-in keys can be closed by its own button, at once.
TEST_P(UsersSecurityTest, TheKeyNoticeClosesWithItsButton)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    w->ShowTrayBalloon(shell::defaultSecurityNoticeTitle(),
                       shell::defaultSecurityNotice({QStringLiteral("SiteUser")},
                                                    QStringLiteral("/tmp/rezaroruzuDat.Ini")));
    auto* notice = w->findChild<WindowNotice*>(QStringLiteral("windowNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(notice->isVisible());
    auto* close = notice->findChild<QToolButton*>(QStringLiteral("windowNoticeClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(close->text(), QStringLiteral("بستن"));
    // Whole inside the notice, and the notice inside the window.
    EXPECT_TRUE(notice->rect().contains(close->geometry()));
    EXPECT_TRUE(w->rect().contains(notice->geometry()));
    QTest::mouseClick(close, Qt::LeftButton);
    // Read straight after the click with no waiting, so the notice must hide within the click. The
    // pointer is used once more here, so it must not be destroyed on the spot either.
    EXPECT_FALSE(notice->isVisible());
}

// A password set in the change window logs in with the same keys, whatever the keyboard
// indicator showed in the change window and in the login window.
TEST_P(UsersSecurityTest, APasswordLogsInWithTheKeysItWasSetWith)
{
    auto w = window(QStringLiteral("admin"), QStringLiteral("admin"));
    using platform::KeyboardLanguage;
    // Keys as the window system delivers them: to the active window, which hands them to the
    // widget with the focus.
    const auto press = [](const QString& keys) {
        for (const QChar c : keys) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // The key goes to the native window and not to the widget, so it passes through the
            // same handling as a real key. The handle exists only once the window has been shown.
            // Capitals carry Shift, as a keyboard would send them.
            QWindow* window = focus->window()->windowHandle();
            ASSERT_NE(window, nullptr);
            QTest::keyClick(window, c.toLatin1(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        }
    };
    struct Case {
        KeyboardLanguage change, login;
    };
    const Case cases[] = {{KeyboardLanguage::Persian, KeyboardLanguage::Persian},
                          {KeyboardLanguage::Persian, KeyboardLanguage::Latin},
                          {KeyboardLanguage::Latin, KeyboardLanguage::Persian}};
    // A capital, small letters, punctuation and digits, so that a layout which changes any of
    // these kinds would show.
    const QString keys = QStringLiteral("Kl;d,1290");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.change) * 10 + int(c.login));
        // Each pass starts from the default password. Otherwise the password set in the pass
        // before, made of the same keys, could let the login succeed even if this change had
        // failed.
        m_passwords.resetToDefault(a(), demo::kClerk);
        foundation::Session s = clerk();
        s.UserId = demo::kClerk;
        s.UserCode = QStringLiteral("karbar1");
        {
            ModalAnswerer answers;
            shell::TFrmChangePassword change(a(), s, m_passwords, true, w.get());
            // The notice has to be answered before the window is made active, or it would hold the
            // keys meant for the edit boxes.
            change.show();
            // The forced change's notice first.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.seen.isEmpty(); }));
            QApplication::setActiveWindow(&change);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&change));
            w->keyboard().activate(c.change);
            change.edtNew->setFocus();
            press(keys);
            QTest::keyClick(change.edtNew, Qt::Key_Return);
            // Return moves on to the repeat box; the second round of keys goes to whatever has the
            // focus, so this is checked first.
            ASSERT_TRUE(change.edtRepeat->hasFocus());
            press(keys);
            QTest::keyClick(change.edtRepeat, Qt::Key_Return);
            EXPECT_EQ(change.result(), QDialog::Accepted)
                << answers.texts().join(u'/').toStdString();
        }
        foundation::Session ls;
        const db::ConnectionSettings here = database().settings();
        ls.DbName = here.database;
        if (here.driver != db::Driver::SQLite) {
            ls.ServerName = here.server + u':' + QString::number(here.port);
            ls.DbUser = here.user;
            ls.DbPassword = here.password;
        }
        db::Connection session;
        shell::LoginContext lc;
        lc.session = &ls;
        lc.a = &session;
        lc.passwords = &m_passwords;
        lc.openSession = [&](bool) { session.open(here); };
        QStringList messages;
        lc.message = [&](const QString& text, bool) { messages << text; };
        lc.ending = [] { return false; };
        shell::TfrmLogin login(lc);
        // The code is set directly, leaving the password as the only thing typed under the chosen
        // layout.
        login.txtUserCode->setText(QStringLiteral("karbar1"));
        login.show();
        QApplication::setActiveWindow(&login);
        // Set after the window is shown and active, so that nothing done while opening it can
        // change the layout under test.
        w->keyboard().activate(c.login);
        login.txtPassword->setFocus();
        press(keys);
        login.FillLoginRegions();
        login.cmdRegions->setCurrentIndex(login.cmdRegions->findData(demo::kRegion));
        QTest::mouseClick(login.btnOk, Qt::LeftButton);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'/').toStdString();
        EXPECT_EQ(login.result(), QDialog::Accepted);
        EXPECT_EQ(login.LoggedUserCode, QStringLiteral("karbar1"));
        // The change must also have cleared the must-change marker that the reset had set.
        EXPECT_FALSE(login.MustChangePassword);
    }
}
