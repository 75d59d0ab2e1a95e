// The connection settings window and the site tester, on real widgets, real ini files and
// the real site server.
#include "core/session.h"
#include "exchange/site/link_manager_form.h"
#include "exchange/site/link_settings.h"
#include "exchange/site/site_tester_form.h"
#include "exchange/site/web_connection.h"
#include "platform/ini_file.h"
#include "support/modal_answer.h"
#include "support/site_server.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// The message a Persian message dialog shows.
platform::IniFile iniOf(const char* text)
{
    platform::IniFile f;
    // The text is parsed in memory and no file is touched. Tests that need the settings on disk
    // save the result with saveAs first.
    f.parse(QByteArray(text));
    return f;
}

TEST(LinkSettings, ListsPairNamesWithTitles)
{
    // One list ends with a semicolon and the other does not, yet both give two items: a closing
    // semicolon ends the last item and does not start an empty third one. Names and titles are
    // paired by position, so db2 goes with second.
    const LinkSettings s = readLinkSettings(iniOf(
        "[DataBaseList]\nEDBNameStr=db1;db2\nFDBNameStr=first;second;\nServerStr=srv1;10.0.0.2\n"));
    ASSERT_EQ(s.databases.size(), 2);
    EXPECT_EQ(s.databases[0], qMakePair(QStringLiteral("db1"), QStringLiteral("first")));
    EXPECT_EQ(s.databases[1], qMakePair(QStringLiteral("db2"), QStringLiteral("second")));
    EXPECT_EQ(s.servers, QStringList({QStringLiteral("srv1"), QStringLiteral("10.0.0.2")}));

    // A missing key and a key with an empty value differ. With no key at all the lists come back
    // holding one empty entry, while the empty value further down gives lists with no entries.
    const LinkSettings missing = readLinkSettings(iniOf(""));
    EXPECT_EQ(missing.databases.size(), 1); // one empty row
    EXPECT_EQ(missing.servers, QStringList({QString()}));
    EXPECT_FALSE(missing.national);
    EXPECT_EQ(missing.dataCenter.port, 0);

    const LinkSettings empty = readLinkSettings(iniOf("[DataBaseList]\nEDBNameStr=\nServerStr=\n"));
    EXPECT_TRUE(empty.databases.isEmpty());
    EXPECT_TRUE(empty.servers.isEmpty());
}

TEST(LinkSettings, SavingNeedsOneAddressAndWritesThePageShown)
{
    // This section has nothing to do with the connection. It must come through the write
    // unchanged, and its semicolons must not be taken for list separators.
    platform::IniFile ini = iniOf("[Other]\nKey=value;with;semicolons\n");
    LinkSettings s;
    // With all addresses empty the write is refused, and it must leave the ini untouched: not even
    // an empty DataCenter key may appear.
    EXPECT_FALSE(writeLinkSettings(ini, s));
    EXPECT_FALSE(ini.contains(QStringLiteral("DataCenter"), QStringLiteral("URL")));
    // The values are the address, port and proxy in that order, as the URL, ProxyPort and Proxy
    // lines below show. This one address is enough for the write to be accepted, though the other
    // two endpoints stay empty.
    s.dataCenter = {QStringLiteral("10.0.0.9"), 8211, 0};
    s.servers = {QStringLiteral("a"), QStringLiteral("b")};
    s.databases = {{QStringLiteral("x"), QStringLiteral("عنوان")}};
    EXPECT_TRUE(writeLinkSettings(ini, s));
    const QString text = QString::fromUtf8(ini.toBytes());
    EXPECT_TRUE(
        text.contains(QStringLiteral("[DataCenter]\nURL=10.0.0.9\nProxyPort=8211\nProxy=0\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("UseNationalInternet=No")));
    // The writer closes every item with a semicolon, the last one too, so a and b become "a;b;".
    // The reader accepts that form, so a saved list reads back with the same number of items.
    EXPECT_TRUE(text.contains(QStringLiteral("ServerStr=a;b;")));
    EXPECT_TRUE(text.contains(QStringLiteral("EDBNameStr=x;")));
    EXPECT_TRUE(text.contains(QStringLiteral("FDBNameStr=عنوان;")));
    EXPECT_TRUE(text.contains(QStringLiteral("MultiDB=0")));
    EXPECT_TRUE(text.contains(QStringLiteral("Key=value;with;semicolons")));
    // The same ini is written a second time, so Yes has to replace the No of the first write.
    s.national = true;
    EXPECT_TRUE(writeLinkSettings(ini, s));
    EXPECT_EQ(
        ini.readString(QStringLiteral("NationalInternet"), QStringLiteral("UseNationalInternet")),
        QStringLiteral("Yes"));
}

TEST(LinkSettings, ResetFillsFixedAddressesOnlyForDefaultAddressRegions)
{
    const SiteAddresses a;
    LinkSettings s;
    // A leftover address, so that the first reset has something to clear.
    s.state.url = QStringLiteral("x");
    // The second argument chooses between the national and the public addresses, and the third
    // says whether fixed addresses are filled in at all. With the third false the addresses end up
    // empty, but the setad port and proxy still get their defaults, 211 and 0.
    resetLinkEndpoints(s, false, false, a);
    EXPECT_TRUE(s.state.url.isEmpty() && s.setad.url.isEmpty() && s.dataCenter.url.isEmpty());
    EXPECT_EQ(s.setad.port, 211);
    EXPECT_EQ(s.setad.proxy, 0);
    // The state address stays empty even when fixed addresses are filled in; setad and the data
    // centre get theirs.
    resetLinkEndpoints(s, true, true, a);
    EXPECT_TRUE(s.state.url.isEmpty());
    EXPECT_EQ(s.setad.url, a.setadNational);
    EXPECT_EQ(s.dataCenter.url, a.dataCenterNational);
    // The settings still hold the national address from the call before, so this also shows that a
    // reset overwrites an address already there.
    resetLinkEndpoints(s, false, true, a);
    EXPECT_EQ(s.dataCenter.url, a.dataCenterPublic);
}

TEST(LinkManagerForm, ShowsTheFileAndSavesThePageShown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rezaroruzuDat.Ini"));
    {
        // The values test the reading: a lower-case yes must still select the national page, and
        // the port abc, which is no number, must show as 0.
        platform::IniFile ini =
            iniOf("[NationalInternet]\nUseNationalInternet=yes\n[SetadConnection]\nURL=10.1.1.1\n"
                  "ProxyPort=abc\n[Options]\nMultiDB=1\n");
        ASSERT_TRUE(ini.saveAs(path));
    }
    TFrmLinkManager form(path, false, SiteAddresses{});
    form.show();
    // Page 1 holds the national addresses and page 0 the internet ones. The file has one set of
    // addresses, and it fills the page its flag selects; the other page stays empty.
    EXPECT_EQ(form.netPages->currentIndex(), 1);
    EXPECT_EQ(form.national.setad.url->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(form.national.setad.port->value(), 0);
    EXPECT_TRUE(form.internet.setad.url->text().isEmpty());
    EXPECT_TRUE(form.chkMultiDB->isChecked());

    // All three addresses empty: refused with a message, nothing written.
    form.national.setad.url->clear();
    QString shown;
    // The answer is prepared before the save because the message opens inside BtnSaveClick, which
    // does not return until the dialog is closed.
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    EXPECT_FALSE(form.BtnSaveClick());
    EXPECT_EQ(shown, QStringLiteral("لطفا اطلاعات را كامل فرماييد"));
    // The file is read afresh from disk, so this checks what was stored and not what the form
    // still holds.
    EXPECT_EQ(platform::IniFile(path).readString(QStringLiteral("SetadConnection"),
                                                 QStringLiteral("URL")),
              QStringLiteral("10.1.1.1"));

    // The internet page with only the data centre, and a server typed and inserted.
    form.netPages->setCurrentIndex(0);
    form.internet.dataCenter.url->setText(QStringLiteral("127.0.0.1"));
    form.internet.dataCenter.port->setValue(8211);
    form.edtNewServer->setText(QStringLiteral("pg.local:5432"));
    form.findChild<QPushButton*>(QStringLiteral("btnAddServer"))->click();
    EXPECT_TRUE(form.BtnSaveClick());
    const platform::IniFile saved(path);
    EXPECT_EQ(saved.readString(QStringLiteral("DataCenter"), QStringLiteral("URL")),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.readString(QStringLiteral("DataCenter"), QStringLiteral("ProxyPort")),
              QStringLiteral("8211"));
    EXPECT_EQ(
        saved.readString(QStringLiteral("NationalInternet"), QStringLiteral("UseNationalInternet")),
        QStringLiteral("No"));
    // The file had no ServerStr, so the list began with one empty row. That row is written as a
    // lone semicolon and the inserted server follows it, which gives ";pg.local:5432;".
    EXPECT_EQ(saved.readString(QStringLiteral("DataBaseList"), QStringLiteral("ServerStr")),
              QStringLiteral(";pg.local:5432;"));
    EXPECT_EQ(saved.readString(QStringLiteral("Options"), QStringLiteral("MultiDB")),
              QStringLiteral("1"));
}

namespace
{
// A turn of the mouse wheel over a widget, as the window system delivers it.
void turnWheel(QWidget* over, int notches)
{
    const QPointF at(over->width() / 2.0, over->height() / 2.0);
    // A spin box has an edit field inside it, and a real wheel turn lands on that innermost child.
    // childAt gives null where there is no child, and then the widget itself is the target.
    QWidget* target = over->childAt(at.toPoint());
    if (!target) target = over;
    const QPointF local = target->mapFrom(over, at);
    // Qt counts 120 units of angle for one notch, so -6 notches make -720, a turn downwards.
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(target, &wheel);
}
} // namespace

// The wheel turned over a port box on the way down the page leaves the port alone; only the
// box that has the focus changes by the wheel.
TEST(LinkManagerForm, TheWheelChangesOnlyTheFocusedBox)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rezaroruzuDat.Ini"));
    {
        platform::IniFile ini = iniOf("[SetadConnection]\nURL=10.1.1.1\nProxyPort=211\n");
        ASSERT_TRUE(ini.saveAs(path));
    }
    TFrmLinkManager form(path, false, SiteAddresses{});
    form.resize(form.sizeHint());
    form.show();
    QApplication::setActiveWindow(&form);
    // A widget can hold the keyboard focus only in the active window, so the focus checks below
    // mean nothing until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_EQ(form.netPages->currentIndex(), 0);
    QSpinBox* port = form.internet.setad.port;
    ASSERT_EQ(port->value(), 211);
    // The focus is put on another box first, so the port box is without it when the wheel turns.
    form.internet.setad.url->setFocus();
    // A spin box that took these six notches with the usual step of 1 would go from 211 to 205.
    turnWheel(port, -6);
    EXPECT_EQ(port->value(), 211);
    EXPECT_FALSE(port->hasFocus());
    EXPECT_TRUE(form.BtnSaveClick());
    EXPECT_EQ(platform::IniFile(path).readString(QStringLiteral("SetadConnection"),
                                                 QStringLiteral("ProxyPort")),
              QStringLiteral("211"));
}

// By the formula in the last line, 0 gives 8 * 14.28 = 114 and 900 gives about 101, both cut to
// 100. From about 7949 on the formula reaches zero or less, and the result stays at the floor of
// 10.
TEST(SiteTester, QualityFallsWithTime)
{
    EXPECT_EQ(connectionQuality(0), 100);
    EXPECT_EQ(connectionQuality(900), 100);
    EXPECT_EQ(connectionQuality(8 * 994), 10);
    EXPECT_EQ(connectionQuality(60000), 10);
    EXPECT_EQ(connectionQuality(4 * 993.6), 57); // (8 - 4) * 14.28
}

// GoogleTest builds a new fixture for each test, so a session option set in one test does not
// reach the next. The session also outlives the form, which is local to the test body.
class SiteTesterForm : public ::testing::Test
{
protected:
    foundation::Session session;
};

TEST_F(SiteTesterForm, TheTesterReportsEachStep)
{
    QProcessEnvironment env;
    // The server and the endpoint below are given the same connection path. The memo later shows
    // it as "site", without the folder and the extension.
    env.insert(QStringLiteral("REZ_SITE_CONNECTION"), QStringLiteral("C:\\data\\site.udl"));
    rztest::SiteServer server(rztest::Backend::SQLite, true, env);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    quint8 asked = 0;
    // The form asks this function for a connection and passes the kind of endpoint chosen. The
    // test notes the kind and leads to the same local server whatever it is.
    TfrmSiteTester form(session, [&](quint8 kind) {
        asked = kind;
        return std::make_unique<TWebConnectionEx>(
            SiteEndpoint{server.url(), server.port(), QStringLiteral("C:\\data\\site.udl")},
            readSiteCredentials(platform::IniFile()));
    });
    form.show();
    EXPECT_FALSE(form.pbQuality->isVisible());
    form.rbSetad->click();
    form.btnTest->click();
    EXPECT_EQ(asked, kSetadEndpoint);
    const QStringList lines = form.memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << form.memo->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("اتصال بوسيله سوکت"));
    EXPECT_EQ(lines[1], QStringLiteral("اتصال به 127.0.0.1..."));
    EXPECT_EQ(lines[2], QStringLiteral("پايگاه مرکزي : پايگاه مرکزي استان نمونه"));
    EXPECT_EQ(lines[3], QStringLiteral("مسير اتصال : site"));
    EXPECT_EQ(lines[4], QStringLiteral("موفقيت آميز : تعداد کاربران فعال : 1"));
    EXPECT_TRUE(form.pbQuality->isVisible());
    // The quality depends on how fast the machine answers, so the test relies on the floor of 10
    // and not on an exact value.
    EXPECT_GE(form.pbQuality->value(), 10);
    EXPECT_TRUE(form.imgSuccess->isVisible());
    // After a test the button stays disabled until an endpoint is entered again, which the last
    // part of this test goes through.
    EXPECT_FALSE(form.btnTest->isEnabled());
    form.grab().save(rztest::testTempDir() + QStringLiteral("/site_tester.png"));
    // The memo and the help text read right to left: a short line ends at the right edge.
    for (QPlainTextEdit* edit : form.findChildren<QPlainTextEdit*>()) {
        const QTextBlock block = edit->document()->firstBlock();
        // lineAt(0) needs a block that has been laid out with at least one line.
        ASSERT_TRUE(block.layout() && block.layout()->lineCount() > 0);
        const QTextLine line = block.layout()->lineAt(0);
        EXPECT_EQ(block.textDirection(), Qt::RightToLeft) << block.text().toStdString();
        // The direction alone does not prove the alignment. The text must begin beyond the first
        // third of the line and, below, end within one pixel of its right edge.
        EXPECT_GT(line.naturalTextRect().left(), line.x() + line.width() / 3)
            << block.text().toStdString();
        EXPECT_NEAR(line.naturalTextRect().right(), line.x() + line.width(), 1)
            << block.text().toStdString();
    }

    // Entering an endpoint again (another one, the same one by mouse, or by the keyboard)
    // clears the memo, hides the picture and enables the button.
    const auto tested = [&] {
        // Brings the form back to the state after a successful test, so that each way of entering
        // an endpoint starts from a disabled button and a visible picture.
        form.btnTest->click();
        ASSERT_FALSE(form.btnTest->isEnabled());
        ASSERT_TRUE(form.imgSuccess->isVisible());
    };
    const auto ready = [&](const char* how) {
        EXPECT_TRUE(form.btnTest->isEnabled()) << how;
        EXPECT_TRUE(form.memo->toPlainText().isEmpty()) << how;
        EXPECT_FALSE(form.imgSuccess->isVisible()) << how;
        EXPECT_EQ(form.pbQuality->value(), 0) << how;
    };
    form.rbDataCenter->click();
    ready("another endpoint");
    tested();
    form.btnTest->setFocus();
    // This endpoint is already chosen, so the click changes no selection; the form must clear
    // itself all the same.
    QTest::mouseClick(form.rbDataCenter, Qt::LeftButton);
    ready("the same endpoint");
    tested();
    // The focus has to leave the radio button first, since giving it to a widget that already has
    // it would not count as entering it.
    form.memo->setFocus();
    form.rbDataCenter->setFocus(Qt::TabFocusReason);
    ready("the keyboard");
}

TEST_F(SiteTesterForm, AnUnreachableSiteShowsTheTransportError)
{
    // Listening on port 0 makes the system pick a free port. Once the probe is closed nothing
    // listens there, so a connection to that port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    // This option selects the other transport, which shows in the first line of the memo checked
    // at the end.
    session.UseIndyClient = true;
    TfrmSiteTester form(session, [&](quint8) {
        return std::make_unique<TWebConnectionEx>(
            SiteEndpoint{QStringLiteral("127.0.0.1"), port, {}},
            readSiteCredentials(platform::IniFile()));
    });
    form.show();
    QString shown, details;
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        // The reason is behind the details button.
        if (auto* more = w->findChild<QPushButton*>(QStringLiteral("showdetail")))
            QTest::mouseClick(more, Qt::LeftButton);
        // The text is taken only when the box is visible, so details stays empty, and the check
        // below fails, if the button did not open it.
        if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("details")))
            if (memo->isVisible()) details = memo->toPlainText();
        w->close();
    });
    form.btnTest->click();
    EXPECT_EQ(shown,
              QStringLiteral("خطا در دريافت اطلاعات خطا در دريافت داده ها : سايت در دسترس نيست"));
    EXPECT_TRUE(details.startsWith(QStringLiteral("اتصال به سايت برقرار نشد: ")))
        << details.toStdString();
    // The transport line is written before the connection is tried, so it remains in the memo
    // after the failure.
    EXPECT_TRUE(form.memo->toPlainText().startsWith(QStringLiteral("اتصال بوسيله روش کنترلي")));
    EXPECT_FALSE(form.imgSuccess->isVisible());
}

// A fault of the site reaches the user as the site's Persian text.
TEST_F(SiteTesterForm, AFaultOfTheSiteIsShownInPersian)
{
    rztest::SiteServer server(rztest::Backend::SQLite);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // Everything but the password is what the successful test uses, so the refusal can come only
    // from the password.
    SiteCredentials wrong = readSiteCredentials(platform::IniFile());
    wrong.password = QStringLiteral("not the site's");
    TfrmSiteTester form(session, [&](quint8) {
        return std::make_unique<TWebConnectionEx>(SiteEndpoint{server.url(), server.port(), {}},
                                                  wrong);
    });
    form.show();
    QString shown;
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        // The picture must be taken before the dialog is closed.
        w->grab().save(rztest::testTempDir() + QStringLiteral("/site_tester_fault.png"));
        w->close();
    });
    form.btnTest->click();
    // The form puts its own heading before the site's text, the same heading as for the transport
    // error above.
    EXPECT_EQ(shown,
              QStringLiteral("خطا در دريافت اطلاعات نام کاربري يا کلمه عبور سايت نادرست است"));
    EXPECT_FALSE(form.imgSuccess->isVisible());
}

} // namespace
