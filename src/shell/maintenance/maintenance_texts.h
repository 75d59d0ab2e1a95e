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

} // namespace shell::maintenance::texts
