#pragma once

// Template files of reports: "N.rtm" and its numbered variants "N_NN.rtm", kept in the
// templates folder under the user's data folder (also read from the program's folder), in the
// program's own layout format.

#include "reports/report_layout.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

namespace reports
{

// The templates folder under the user's data folder.
QString reportTemplateFolder();
// The program's own folder, where templates may also be found.
QString programTemplateFolder();

// The candidates in order: the main name whether or not it exists, then each numbered
// variant ("00"-"09", then "10"-"100") that exists in one of the folders.
QStringList reportTemplateCandidates(const QStringList& folders, int repNo);
// Where a template file of this name is read: the first folder that holds it, else the first
// folder (where it would be created).
QString reportTemplatePath(const QStringList& folders, const QString& name);

// Chooses one of the template files; empty after cancel.
class TFrmSelectReportFile : public QDialog
{
    Q_OBJECT
public:
    TFrmSelectReportFile(const QStringList& names, QWidget* parent = nullptr);
    QString chosen() const;
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};

// The report's template file: the main file when no numbered variant exists, else the one the
// user picks (empty after cancel). `folders`: the user's templates folder first.
QString FindReportTemplate(QWidget* host, const QStringList& folders, int repNo);

// The message when a template to print does not exist.
QString templateNotFoundMessage(const QString& name);

// Reads a template file; throws ReportLayoutError (Persian) when it cannot be read.
ReportLayout loadReportTemplate(const QString& path);
// Writes the file in one step; false with a Persian message in *error.
bool saveReportTemplate(const QString& path, const ReportLayout& layout, QString* error);

} // namespace reports
