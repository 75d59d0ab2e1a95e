#include "db/connection.h"
#include "core/ini_config.h"
#include "core/session.h"
#include "platform/config_paths.h"
#include "widgets/keyboard_layout.h"
#include "shell/app_setup.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Points the configuration and data folders into a fresh folder of this name.
QString useFreshInstallFolder(const QString& name)
{
    const QString root = rztest::testTempDir() + QLatin1Char('/') + name;
    QDir(root).removeRecursively();
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    return root;
}

// A fresh configuration and data folder with the demo installation.
class DemoInstall {
public:
    DemoInstall()
    {
        root = useFreshInstallFolder(QStringLiteral("install_%1").arg(++counter));
        error = shell::ensureDemoInstallation();
    }
    QString root;
    QString error;
    static inline int counter = 0;
};

// Answers the next modal dialogs in turn, each with its own action.
void answerModals(QList<std::function<bool(QWidget*)>> steps)
{
    auto shared = std::make_shared<QList<std::function<bool(QWidget*)>>>(std::move(steps));
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, shared] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || shared->isEmpty())
            return;
        if (shared->first()(modal))
            shared->removeFirst();
        if (shared->isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(50);
}

// Logs in on the login dialog, on the database of that list index when one is given.
std::function<bool(QWidget*)> login(const QString& user, const QString& password, int database = -1)
{
    return [user, password, database](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg)
            return false;
        if (database >= 0)
            dlg->cmbDataBase->setCurrentIndex(database);
        dlg->txtUserCode->setText(user);
        dlg->txtPassword->setText(password);
        dlg->FillLoginRegions();
        // Queued, so that a message box the login opens is answered by the next step.
        QMetaObject::invokeMethod(dlg->btnOk, "click", Qt::QueuedConnection);
        return true;
    };
}

std::function<bool(QWidget*)> pressButton(const QString& caption)
{
    return [caption](QWidget* w) {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == caption) {
                QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                return true;
            }
        return false;
    };
}

} // namespace

TEST(MainWindow, DemoAdminLogsInAndFillsTheStatusBar)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    auto* recording = new platform::RecordingKeyboardLayout;
    w.setKeyboard(std::unique_ptr<platform::KeyboardLayout>(recording));
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"))});
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.LoginStatus, 1);
    EXPECT_TRUE(w.s.IsAdmin);
    EXPECT_EQ(w.s.RegionId, 1301);
    EXPECT_EQ(w.s.RegionIdText, QStringLiteral("0"));
    EXPECT_EQ(w.statusPanel(7)->text(), QStringLiteral("مدير سيستم"));
    EXPECT_EQ(w.statusPanel(4)->text(), QStringLiteral("سال جاري  :1405-1406"));
    EXPECT_TRUE(w.statusPanel(5)->text().contains(QStringLiteral("استان نمونه(ناحيه يك)")));
    EXPECT_EQ(w.statusPanel(2)->text(), QStringLiteral("گروه ابلاغ:1"));
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    ASSERT_FALSE(recording->requests.isEmpty());
    EXPECT_EQ(recording->requests.back(), platform::KeyboardLanguage::Persian);

    // Closing asks; No keeps the session and its row, Yes removes the row.
    answerModals({pressButton(QStringLiteral("خير"))});
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    answerModals({pressButton(QStringLiteral("بلي"))});
    EXPECT_TRUE(w.close());
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 0);
}

TEST(MainWindow, DefaultPasswordForcesAChange)
{
    DemoInstall install;
    ASSERT_EQ(install.error, QString());
    shell::Tadmin w;
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("karbar1"), QStringLiteral("549")),
                  pressButton(QStringLiteral("تاييد")), // "you must change your password"
                  [](QWidget* w) {
                      auto edits = w->findChildren<QLineEdit*>();
                      if (edits.size() != 3)
                          return false;
                      edits[1]->setText(QStringLiteral("new-pass"));
                      edits[2]->setText(QStringLiteral("new-pass"));
                      for (QPushButton* b : w->findChildren<QPushButton*>())
                          if (b->text() == QStringLiteral("تاييد"))
                              QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                      return true;
                  },
                  pressButton(QStringLiteral("تاييد"))}); // "changed successfully"
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.UserCode, QStringLiteral("karbar1"));
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT must_change_password FROM al_users WHERE id = 3")).toInt(), 0);
    w.askOnClose = false;
}

TEST(MainWindow, CancelledLoginEndsBeforeTheEventLoop)
{
    DemoInstall install;
    shell::Tadmin w;
    w.FormCreate();
    w.show();
    answerModals({[](QWidget* w) {
        auto* dlg = qobject_cast<shell::TfrmLogin*>(w);
        if (!dlg)
            return false;
        QMetaObject::invokeMethod(dlg->btnCancel, "click", Qt::QueuedConnection);
        return true;
    }});
    w.FormShow();
    EXPECT_TRUE(w.terminated());
    EXPECT_EQ(w.s.LoginStatus, 0);
}

TEST(MainWindow, WrongDatabaseVersionEndsTheProgram)
{
    DemoInstall install;
    {
        db::Connection c;
        c.open(db::ConnectionSettings::sqlite(install.root + QStringLiteral("/data/rezaroruzu.sqlite")));
        c.exec(QStringLiteral("DELETE FROM al_parameters WHERE paramname = 'CORVALDATA'"));
    }
    shell::Tadmin w;
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin")), pressButton(QStringLiteral("تاييد"))});
    w.FormShow();
    EXPECT_TRUE(w.terminated());
    EXPECT_EQ(w.a.isOpen(), false);
}

TEST(MainWindow, MissingIniEndsWithTheStartError)
{
    useFreshInstallFolder(QStringLiteral("noini"));
    shell::Tadmin w;
    w.FormCreate();
    EXPECT_FALSE(w.s.CanStart);
    EXPECT_EQ(w.s.LoginStatus, -2);
    answerModals({pressButton(QStringLiteral("تاييد"))});
    w.FormShow();
    EXPECT_TRUE(w.terminated());
}

TEST(MainWindow, LogsInToAPostgresDatabaseNamedInTheIni)
{
    if (!rztest::postgresConfigured()) {
        if (rztest::postgresRequired())
            FAIL() << "PostgreSQL is required";
        GTEST_SKIP() << "no PostgreSQL server configured";
    }
    rztest::TestDatabase database(rztest::Backend::PostgreSQL, true);
    const QString root = useFreshInstallFolder(QStringLiteral("pg_install"));
    QDir().mkpath(root + QStringLiteral("/config"));
    foundation::DemoIniSettings ini;
    ini.user = QStringLiteral("postgres");
    ini.password = QStringLiteral("postgres");
    ini.multiDB = true;
    ini.databases = {{QStringLiteral("nothing_here"), QStringLiteral("پايگاه ديگر")},
                     {database.settings().database, QStringLiteral("پايگاه آزمون")}};
    ini.servers = {QStringLiteral("%1:%2").arg(database.settings().server).arg(database.settings().port)};
    ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));

    shell::Tadmin w;
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    w.show();
    answerModals({login(QStringLiteral("admin"), QStringLiteral("admin"), 1)});
    w.FormShow();
    ASSERT_FALSE(w.terminated());
    EXPECT_EQ(w.s.LoginStatus, 1);
    EXPECT_EQ(w.a.settings().driver, db::Driver::PostgreSQL);
    EXPECT_EQ(w.a.settings().database, database.settings().database);
    EXPECT_EQ(w.a.scalar(QStringLiteral("SELECT COUNT(*) FROM al_onlineuser")).toInt(), 1);
    w.askOnClose = false;
    w.close();
    w.a.close();
}
