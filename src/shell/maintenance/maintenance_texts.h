#pragma once

#include <QString>

// The Persian texts of the database maintenance commands, as the user sees them.
namespace shell::maintenance::texts
{

inline QString backupCaption()
{
    return QStringLiteral("پشتيبان گيري از پايگاه داده");
}
inline QString backupGroup()
{
    return QStringLiteral(" مشخصات نسخه پشتيبان ");
}
inline QString backupPathLabel()
{
    return QStringLiteral("آدرس نسخه پشتيبان:");
}
inline QString backupDone()
{
    return QStringLiteral("نسخه پشتيبان پايگاه داده گرفته شد");
}
inline QString compressBox()
{
    return QStringLiteral("فشرده سازي انجام شود");
}
inline QString deleteAfterCompressBox()
{
    return QStringLiteral("پس از فشرده سازي فايل اصلي حذف شود");
}
inline QString okButton()
{
    return QStringLiteral("تأييد");
}
inline QString missingBackupPath()
{
    return QStringLiteral("لطفا آدرس نسخه پشتيبان را تعيين كنيد.");
}
inline QString archiverNotFound()
{
    return QStringLiteral("نرم افزار فشرده سازي بر روي دستگاه شما يافت نشد");
}
// Not among the original texts: a failed backup or compression is reported instead of
// leaving the form in its busy state.
inline QString backupFailed()
{
    return QStringLiteral("پشتيبان گيري از پايگاه داده انجام نشد");
}
inline QString compressionFailed()
{
    return QStringLiteral("فشرده سازي نسخه پشتيبان انجام نشد");
}

inline QString restoreCaption()
{
    return QStringLiteral("بازگرداندن پايگاه داده");
}
inline QString restorePrompt()
{
    return QStringLiteral("لطفا مسير و  نام فايل پشتيبان که بر روي سرور قرار دارد را وارد کنيد");
}
// Asked before anything is replaced: the file and that it replaces the whole database.
inline QString restoreQuestion(const QString& file)
{
    return QStringLiteral("كل پايگاه داده (اطلاعات همه مناطق و كاربران) با محتواي فايل زير "
                          "جايگزين خواهد شد:\n%1\nآيا بازگرداندن انجام شود؟")
        // The path reads left to right, its first slash where it was typed.
        .arg(QChar(0x2066) + file + QChar(0x2069));
}
inline QString noticeTitle()
{
    return QStringLiteral("سيستم ورناس");
}
inline QString inUseBy(const QString& login, const QString& host, const QString& program)
{
    return QStringLiteral("بانک اطلاعاتي توسط کاربر ") + login + QStringLiteral(" از دستگاه ") +
           host + QStringLiteral(" از برنامه ي ") + program +
           QStringLiteral(" در حال استفاده مي باشد و اين عمليات امکانپذير نمي باشد");
}
inline QString masterDatabase()
{
    return QStringLiteral("خطايي رخ داده است بايد برنامه بسته شود");
}
inline QString backupFileMissing()
{
    return QStringLiteral("فايل مورد نظر در مسير ذکر شده در سرور نمي باشد");
}
inline QString restoreFailed()
{
    return QStringLiteral("بانک اطلاعاتي در حال استفاده مي باشد و عمليات امکانپذير نيست ");
}
// Not among the original texts: a damaged or foreign file is named as such rather than
// reported as a database in use.
inline QString backupFileInvalid()
{
    return QStringLiteral("فايل پشتيبان معتبر نيست يا آسيب ديده است");
}
// Not among the original texts: a compressed backup whose content does not match the
// checksum stored with it is refused.
inline QString checksumMismatch()
{
    return QStringLiteral(
        "فايل پشتيبان آسيب ديده است: محتواي آن با کد کنترلي ذخيره شده همراه آن يکسان نيست");
}
inline QString restoreDone()
{
    return QStringLiteral("بازگرداندن پايگاه داده با موفقيت انجام شد");
}

inline QString reindexDone()
{
    return QStringLiteral("بازسازي ايندكس ها با موفقيت به اتمام رسيد");
}
inline QString reindexFailed()
{
    return QStringLiteral("متاسفانه انجام عمليات با مشكل روبرو شد . لطفا مجدد انجام دهيد");
}

// The details shown under a failure's message. The texts of the database, the file system and
// the PostgreSQL tools are appended as they come.
namespace details
{
inline QString folderMissing(const QString& path)
{
    return QStringLiteral("پوشه فايل %1 وجود ندارد").arg(path);
}
inline QString isFolder(const QString& path)
{
    return QStringLiteral("%1 يک پوشه است نه يک فايل").arg(path);
}
inline QString fileMissing(const QString& path)
{
    return QStringLiteral("فايل %1 وجود ندارد").arg(path);
}
inline QString isTheDatabase(const QString& path)
{
    return QStringLiteral("%1 خود پايگاه داده است").arg(path);
}
inline QString cannotCreateBeside(const QString& path)
{
    return QStringLiteral("ايجاد فايل در کنار %1 ممکن نيست").arg(path);
}
inline QString cannotRead(const QString& path, const QString& reason)
{
    return QStringLiteral("خواندن فايل %1 ممکن نيست: %2").arg(path, reason);
}
inline QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("نوشتن فايل %1 ممکن نيست: %2").arg(path, reason);
}
inline QString cannotRename(const QString& from, const QString& to, const QString& reason)
{
    return QStringLiteral("تغيير نام %1 به %2 ممکن نيست: %3").arg(from, to, reason);
}
inline QString notADatabase()
{
    return QStringLiteral("اين فايل پايگاه داده نيست");
}
inline QString cutShort()
{
    return QStringLiteral("فايل ناقص است و انتهاي آن بريده شده است");
}
inline QString integrityFailed(const QString& problems)
{
    return QStringLiteral("بررسي سلامت پايگاه داده ناموفق بود: ") + problems;
}
inline QString logNotCheckpointed()
{
    return QStringLiteral("فايل تراکنش هاي پايگاه داده را نمي توان در آن ادغام کرد");
}
inline QString noSchema()
{
    return QStringLiteral("اين فايل پايگاه داده اين سامانه را در بر ندارد");
}
inline QString newerSchema(int version, int program)
{
    return QStringLiteral("نسخه پايگاه داده در فايل پشتيبان (%1) از نسخه برنامه (%2) جديدتر است")
        .arg(version)
        .arg(program);
}
inline QString unsupportedName(const QString& name)
{
    return QStringLiteral("نام پايگاه داده پشتيباني نمي شود: ") + name;
}
inline QString toolNotStarted(const QString& program)
{
    return QStringLiteral("برنامه %1 اجرا نشد").arg(program);
}
inline QString toolStopped(const QString& program)
{
    return QStringLiteral("برنامه %1 پيش از پايان کار متوقف شد").arg(program);
}
inline QString toolFailed(const QString& program, int code)
{
    return QStringLiteral("برنامه %1 با کد %2 پايان يافت").arg(program).arg(code);
}
} // namespace details

} // namespace shell::maintenance::texts
