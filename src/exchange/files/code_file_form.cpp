/*
 * Lets the user choose a path and writes one code file there while showing progress. A derived
 * dialog hands its query, layout and file name to setFile() in its constructor; makeFile() then
 * passes them to writeCodeFile(), whose progress callback updates the widgets and keeps the event
 * loop running. The cancel button and that callback share m_stop, which is how a click reaches a
 * write in progress. The connection and session are held by reference and must outlive the dialog.
 */
#include "exchange/files/code_file_form.h"

#include "core/session.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace exchange
{

CodeFileDialog::CodeFileDialog(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edFileName = new QLineEdit(this);
    // A file path reads left to right even though the dialog around it is laid out right to left.
    edFileName->setLayoutDirection(Qt::LeftToRight);
    edFileName->setMinimumWidth(320);
    form->addRow(new QLabel(QStringLiteral("ارسال به فايل"), this), edFileName);
    lblTotal = new QLabel(this);
    form->addRow(new QLabel(QStringLiteral("تعداد کل رکورد:"), this), lblTotal);
    layout->addLayout(form);
    lblWait = new QLabel(this);
    lblWait->hide();
    layout->addWidget(lblWait);
    progress = new QProgressBar(this);
    progress->hide();
    layout->addWidget(progress);
    auto* buttons = new QHBoxLayout;
    btnMake = new QPushButton(QStringLiteral("ساخت فايل"), this);
    btnCancel = new QPushButton(QStringLiteral("انصراف"), this);
    buttons->addStretch();
    buttons->addWidget(btnMake);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnMake, &QPushButton::clicked, this, &CodeFileDialog::makeFile);
    // Closing alone would not end a running write, because makeFile() is still on the call stack;
    // the flag makes its next progress call return false.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        m_stop = true;
        reject();
    });
}

void CodeFileDialog::setFile(const QString& caption, const QString& sql, bool takesRegion,
                             const CodeLayout& layout, const QString& fileName)
{
    setWindowTitle(caption);
    m_sql = sql;
    m_takesRegion = takesRegion;
    m_layout = layout;
    edFileName->setText(defaultCodeFilePath(fileName));
}

void CodeFileDialog::makeFile()
{
    const QString fileName = edFileName->text().trimmed();
    // The layout is empty until setFile() has run, and also for a level or kind outside 0 to 3, so
    // nothing is written then.
    if (fileName.isEmpty() || m_layout.isEmpty()) return;
    // Events are handled during the write, so a second click could otherwise start makeFile()
    // again inside the first run.
    btnMake->setEnabled(false);
    m_stop = false;
    lblWait->setText(QStringLiteral("0"));
    lblWait->show();
    // Paints the waiting label before the query blocks the window; user input is left for later.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CodeFileResult result;
    // The number of values must match the placeholders in the query: one for the region, or none.
    const QVariantList params = m_takesRegion ? QVariantList{m_s.RegionId} : QVariantList{};
    const bool ran = dataprompts::runGuarded(this, m_a, [&] {
        result = writeCodeFile(m_a, m_sql, params, m_layout, fileName, [this](int done, int total) {
            // The first call comes before any record is written and is the first to know the
            // total, so the bar is set up here.
            if (done == 0) {
                lblTotal->setText(QString::number(total));
                progress->setMaximum(total);
                progress->show();
            }
            lblWait->setText(QString::number(done));
            progress->setValue(done);
            // User input is let through here, unlike above, so that a click on cancel can set
            // m_stop before it is read.
            QApplication::processEvents();
            return !m_stop;
        });
    });
    lblWait->hide();
    progress->hide();
    btnMake->setEnabled(true);
    // A query without rows leaves written false, and the dialog then ends the run without a
    // message.
    if (!ran || !result.written) return;
    // A stopped write is reported as well: cancelling when seven records are done gives the
    // incomplete text with the number 7.
    QString text = result.complete
                       ? QStringLiteral("فايل ساخته شد")
                       : QStringLiteral("فايل مربوطه بطور کامل ساخته نشده است") + u'\n' +
                             QStringLiteral("تعداد %1 رکورد ساخته شد ").arg(result.records);
    if (result.problems.isEmpty())
        ShowPersianMessage(text);
    else
        ShowMessageWithDetails(text, result.problems.join(u'\n'));
}

TfrmSendExams::TfrmSendExams(db::Connection& a, const foundation::Session& s, int level,
                             QWidget* parent)
    : CodeFileDialog(a, s, parent), ExamLevel(level)
{
    // Every exam query has a region placeholder, hence the fixed true.
    setFile(QStringLiteral("ساخت فايل scol.dat سيستم هاي امتحانات") + examCaptionSuffix(level),
            examQuery(level), true, examLayout(level), QLatin1String(kExamFileName));
}

TfrmSendPayment::TfrmSendPayment(db::Connection& a, const foundation::Session& s, int kind,
                                 QWidget* parent)
    : CodeFileDialog(a, s, parent), PayrollKind(kind)
{
    // Only kind 0 filters by region, so the flag comes from the same place as the query.
    setFile(payrollCaption(kind), payrollQuery(kind), payrollQueryTakesRegion(kind),
            payrollLayout(kind), payrollFileName(kind));
}

} // namespace exchange
