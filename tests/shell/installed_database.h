#pragma once

// An installation whose configuration and data folders are fresh folders of the test's own and
// whose ini names a fresh demo database of one backend; the main window started as main()
// starts it, its modal windows answered in turn.

#include "core/ini_config.h"
#include "platform/config_paths.h"
#include "shell/guard_keys_form.h"
#include "shell/main_window.h"
#include "support/db_fixture.h"
#include "support/modal_answers.h"
#include "widgets/keyboard_layout.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace rztest
{

// Points the configuration and data folders into a fresh folder of this name; its path.
inline QString useFreshInstallFolder(const QString& name)
{
    const QString root = rztest::testTempDir() + QLatin1Char('/') + name;
    QDir(root).removeRecursively();
    qputenv("REZARORUZU_CONFIG", (root + QStringLiteral("/config")).toUtf8());
    qputenv("REZARORUZU_DATA", (root + QStringLiteral("/data")).toUtf8());
    return root;
}

// Starts the window as main() does, the login and the windows after it answered by `steps`.
inline void startWindow(shell::Tadmin& w, QList<ModalStep> steps)
{
    w.setKeyboard(std::make_unique<platform::RecordingKeyboardLayout>());
    w.FormCreate();
    w.show();
    answerModals(std::move(steps));
    w.FormShow();
}

// Answers the window that asks the administrator's first login for both keys: each typed as
// given, then confirmed (or cancelled).
inline ModalStep newKeys(const QString& adminKey, const QString& adminAgain, const QString& code,
                         const QString& codeAgain, bool confirm = true)
{
    return [=](QWidget* m) {
        auto* f = qobject_cast<shell::TFrmGuardKeys*>(m);
        if (!f) return false;
        const auto type = [](QLineEdit* e, const QString& text) {
            e->clear();
            QTest::keyClicks(e, text);
        };
        type(f->edtAdminKey, adminKey);
        type(f->edtAdminKeyAgain, adminAgain);
        type(f->edtMaintenanceCode, code);
        type(f->edtMaintenanceCodeAgain, codeAgain);
        QMetaObject::invokeMethod(confirm ? f->btnOk : f->btnCancel, "click", Qt::QueuedConnection);
        return true;
    };
}

class InstalledDatabaseTest : public ::testing::TestWithParam<Backend>
{
protected:
    // A fresh installation in a folder named from `prefix`, its ini on a fresh demo database.
    void install(const QString& prefix)
    {
        if (GetParam() == Backend::PostgreSQL) RZ_SKIP_WITHOUT_POSTGRES();
        database = std::make_unique<TestDatabase>(GetParam(), true);
        const QString root =
            useFreshInstallFolder(QStringLiteral("%1_%2_%3")
                                      .arg(prefix, QString::fromStdString(backendName(GetParam())))
                                      .arg(++counter));
        QDir().mkpath(root + QStringLiteral("/config"));
        useDatabase(database->settings().database);
    }

    // Points the ini at another database of the same server.
    void useDatabase(const QString& name)
    {
        const db::ConnectionSettings& where = database->settings();
        foundation::DemoIniSettings ini;
        if (where.driver == db::Driver::PostgreSQL) {
            ini.user = where.user;
            ini.password = where.password.isEmpty() ? QStringLiteral("postgres") : where.password;
            ini.servers = {QStringLiteral("%1:%2").arg(where.server).arg(where.port)};
        } else {
            ini.servers = {QString::fromLatin1(foundation::kSqliteServerName)};
        }
        ini.databases = {{name, QStringLiteral("پايگاه آزمون")}};
        ASSERT_TRUE(foundation::writeDemoIniConfig(platform::datIniPath(), ini));
    }

    std::unique_ptr<db::Connection> connect() const { return database->connect(); }

    std::unique_ptr<TestDatabase> database;
    static inline int counter = 0;
};

} // namespace rztest
