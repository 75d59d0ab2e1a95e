/*
 * Finds, offers, reads and writes the template files of reports. FindReportTemplate() gathers the
 * candidate names, shows the picker only when there is more than one, and turns the name into a
 * path. The order of the folder list decides which copy of a file is used, and the first folder is
 * also the fallback for a file found nowhere. Reading reports failure by ReportLayoutError, saving
 * by false and a message.
 */
#include "reports/report_template.h"

#include "platform/config_paths.h"
#include "platform/private_files.h"
#include "widgets/data_grid_delegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports
{

QString reportTemplateFolder()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("templates"));
}

QString programTemplateFolder()
{
    return QCoreApplication::applicationDirPath();
}

namespace
{

bool existsIn(const QStringList& folders, const QString& name)
{
    for (const QString& f : folders)
        if (QFileInfo(QDir(f).filePath(name)).isFile()) return true;
    return false;
}

} // namespace

// For report 501 the list starts with "501.rtm", then may hold "501_00.rtm" to "501_09.rtm" and
// "501_10.rtm" to "501_100.rtm". A variant present in several folders is listed once, since only
// its name is kept.
QStringList reportTemplateCandidates(const QStringList& folders, int repNo)
{
    const QString number = QString::number(repNo);
    QStringList names{number + QStringLiteral(".rtm")};
    for (int n = 0; n <= 100; ++n) {
        const QString nn = n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
        const QString name = number + u'_' + nn + QStringLiteral(".rtm");
        if (existsIn(folders, name)) names << name;
    }
    return names;
}

QString reportTemplatePath(const QStringList& folders, const QString& name)
{
    for (const QString& f : folders)
        if (QFileInfo(QDir(f).filePath(name)).isFile()) return QDir(f).filePath(name);
    // With no folders the bare name comes back, which is a path relative to the current directory.
    return folders.isEmpty() ? name : QDir(folders.first()).filePath(name);
}

TFrmSelectReportFile::TFrmSelectReportFile(const QStringList& names, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSelectReportFile"));
    setWindowTitle(QStringLiteral("انتخاب فايل گزارش"));
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstFiles"));
    m_list->addItems(names);
    m_list->setItemDelegate(new LeftToRightTextDelegate(m_list));
    // A row is current from the start, so pressing Enter at once accepts the main template.
    if (m_list->count() > 0) m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("تاييد"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TFrmSelectReportFile::chosen() const
{
    // result() is Accepted only after OK or a double click, so a cancelled picker yields an empty
    // name even though a row is selected.
    if (result() != QDialog::Accepted) return {};
    QListWidgetItem* item = m_list->currentItem();
    // The current item can be deselected with Ctrl and a click, so being current is not enough to
    // count as chosen.
    return item && item->isSelected() ? item->text().trimmed() : QString();
}

QString FindReportTemplate(QWidget* host, const QStringList& folders, int repNo)
{
    const QStringList names = reportTemplateCandidates(folders, repNo);
    // A single candidate is the main name, which may not exist yet; the path then points into the
    // first folder.
    if (names.size() == 1) return reportTemplatePath(folders, names.first());
    TFrmSelectReportFile picker(names, host);
    picker.exec();
    const QString name = picker.chosen();
    return name.isEmpty() ? QString() : reportTemplatePath(folders, name);
}

QString templateNotFoundMessage(const QString& name)
{
    // The file name reads left to right inside the Persian sentence ("501.rtm", not "rtm.501").
    return QStringLiteral(" فايل ") + LeftToRightTextDelegate::isolated(name) +
           QStringLiteral(" يافت نشد ");
}

ReportLayout loadReportTemplate(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportLayoutError(QStringLiteral("فايل ") + path + QStringLiteral(" خوانده نشد"));
    // Checked before readAll(), so an oversized file is never loaded into memory. Exactly
    // 16,777,216 bytes still pass.
    if (f.size() > 16 * 1024 * 1024)
        throw ReportLayoutError(QStringLiteral("حجم فايل طرح گزارش بيش از حد است"));
    return readReportLayout(f.readAll());
}

bool saveReportTemplate(const QString& path, const ReportLayout& layout, QString* error)
{
    QByteArray document;
    try {
        // The document is built before the folder or file is touched, so a layout that cannot be
        // written leaves the saved template as it was.
        document = writeReportLayout(layout);
    } catch (const ReportLayoutError& e) {
        if (error) *error = e.text();
        return false;
    }
    // Templates may name persons and their statements: the folder and files are the user's.
    platform::keepFolderPrivate(QFileInfo(path).absolutePath());
    platform::PrivateSaveFile f(path);
    // The tests run left to right, so commit() is reached only after the file opened and the write
    // did not fail.
    if (!f.open(QIODevice::WriteOnly) || f.write(document) < 0 || !f.commit()) {
        if (error) *error = QStringLiteral("فايل ") + path + QStringLiteral(" ذخيره نشد");
        return false;
    }
    return true;
}

} // namespace reports
