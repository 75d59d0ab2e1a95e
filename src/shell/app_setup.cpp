#include "shell/app_setup.h"

#include "core/ini_config.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "exchange/files/demo_personnel_file.h"
#include "platform/config_paths.h"
#include "server/common/procedures.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "widgets/persian_font.h"
#include "widgets/title_fit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTranslator>

namespace shell
{

namespace
{

// Texts of Qt's file dialogs that its Persian translation lacks (the kinds of files in the list).
class FileKindTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 &&
            qstrcmp(context, "QFileSystemModel") != 0)
            return QString();
        static const QHash<QByteArray, QString> texts = {
            {"Folder", QStringLiteral("پوشه")},       {"File Folder", QStringLiteral("پوشه")},
            {"Drive", QStringLiteral("درايو")},       {"File", QStringLiteral("پرونده")},
            {"%1 File", QStringLiteral("پرونده %1")}, {"Alias", QStringLiteral("ميانبر")},
            {"Shortcut", QStringLiteral("ميانبر")},   {"Unknown", QStringLiteral("نامعلوم")}};
        return texts.value(QByteArray(source));
    }
};

// The platform's style, with password edits masked by "*".
class AppStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

QTranslator* installQtTranslations()
{
    QCoreApplication::installTranslator(new FileKindTexts(qApp));
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

void setupApplication()
{
    // Qt's own dialogs (files, colours, standard buttons) speak Persian too.
    installQtTranslations();
    // Resolved once here: families that are not installed are left out, so no face or size
    // looks for them again.
    installPersianFontFallback();
    const QStringList families =
        installedFontFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                               QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    QFont font(families.first());
    font.setFamilies(families);
    font.setPointSize(10);
    QApplication::setFont(font);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setStyle(new AppStyle);
    QApplication::setApplicationName(QStringLiteral("rezaroruzu"));
    QApplication::setApplicationDisplayName(QStringLiteral("سيستم ورناس"));
    installTitleFit(qApp);
    server::registerProcedures();
}

QString ensureDemoInstallation()
{
    server::registerProcedures();
    platform::ensureFolder(platform::configFolder());
    platform::ensureFolder(platform::dataFolder());
    const QString ini = platform::datIniPath();
    if (!QFile::exists(ini) && !foundation::writeDemoIniConfig(ini, foundation::DemoIniSettings()))
        return QStringLiteral("cannot write ") + ini;
    const QString demoFile =
        QDir(platform::dataFolder()).filePath(QLatin1String(exchange::kDemoPersonnelFileName));
    const foundation::IniConfig config = foundation::readIniConfig(ini);
    const QString server = config.ServerNames.value(0);
    const QString name =
        config.DbNameLists.isEmpty() ? QString() : config.DbNameLists.first().DbName;
    const foundation::DbConnectionSettings where = foundation::connectionSettingsFor(
        server, name, config.DbUser, config.DbPassword, platform::dataFolder());
    if (where.driver != foundation::DbConnectionSettings::Driver::SQLite) return {};
    if (QFile::exists(where.database)) return {};
    try {
        db::Connection a;
        a.open(db::ConnectionSettings::sqlite(where.database));
        server::ensureSchema(a);
        server::buildDemoData(a);
        // The demo personnel file holds the demo database's persons.
        if (!exchange::writePersonnelDatOf(a, demoFile))
            return QStringLiteral("cannot write ") + demoFile;
    } catch (const db::DbError& e) {
        QFile::remove(where.database);
        return e.text();
    }
    return {};
}

} // namespace shell
