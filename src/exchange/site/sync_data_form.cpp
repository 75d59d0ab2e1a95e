/*
 * Shows the overdue sync schemas in a grid, lets the user tick some, and receives their tables one
 * after another through a single TSyncClass. Grid row i always stands for m_schemas[i], and the
 * status text in column 4 decides whether a row may still be run. A run first drops refused
 * schemas, then asks about those that delete before writing, and only then starts copying. The
 * buttons are disabled during the copies while events are still processed, and the log and two
 * progress bars follow each table.
 */
#include "exchange/site/sync_data_form.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/rows.h"
#include "exchange/site/site_wait.h"
#include "exchange/site/sync_class.h"
#include "exchange/site/sync_form_cells.h"
#include "platform/jalali.h"
#include "widgets/data_prompts.h"
#include "widgets/formula_form.h"
#include "widgets/grid_tools.h"
#include "widgets/persian_dialogs.h"
#include "widgets/read_only_table.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orgs
{

TFrmSyncData::TFrmSyncData(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("FrmSyncData"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("بروز رساني داده ها"));
    resize(1080, 560);
    lblWarning = new QLabel(
        QStringLiteral("مهلت بروز رساني داده هاي جداول زير منقضي شده است و اين جداول بدليل "
                       "تغيير بايد حتما بروز آوري شوند"),
        this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->hide();
    // The other methods address these columns by number: 0 holds the tick and 4 the status.
    // Inserting or moving a column means changing those numbers too.
    grdSchemas = makeReadOnlyTable(
        this,
        {QStringLiteral("انتخاب"), QStringLiteral("شماره ترتيب"), QStringLiteral("نام جدول"),
         QStringLiteral("آخرين تاريخ بروز رساني"), QStringLiteral("وضعيت"),
         QStringLiteral("ثبت كننده"), QStringLiteral("شرط")},
        "grdSchemas");
    grdSchemas->setColumnWidth(0, 60);
    grdSchemas->setColumnWidth(2, 260);
    grdSchemas->setColumnWidth(3, 150);
    grdSchemas->setColumnWidth(5, 170);
    btnSelectAll = new QPushButton(QStringLiteral("انتخاب همه"), this);
    btnClearAll = new QPushButton(QStringLiteral("لغو انتخاب همه"), this);
    btnRun = new QPushButton(QStringLiteral("بروز رساني"), this);
    btnRun->setObjectName(QStringLiteral("btnRun"));
    btnExit = new QPushButton(QStringLiteral("خروج"), this);
    prgTable = new QProgressBar(this);
    prgTotal = new QProgressBar(this);
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    letters::setPersianMemo(mmoLog);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnClearAll);
    buttons->addStretch();
    buttons->addWidget(btnRun);
    buttons->addWidget(btnExit);
    auto* v = new QVBoxLayout(this);
    v->addWidget(lblWarning);
    v->addWidget(grdSchemas, 2);
    v->addLayout(buttons);
    v->addWidget(prgTable);
    v->addWidget(prgTotal);
    v->addWidget(mmoLog, 1);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(btnRun, &QPushButton::clicked, this, [this] { runSelected(); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Fills the grid from a fresh load, one row for each entry of m_schemas in the same order.
// runSelected uses the row number as the index into that list, so the rows must not be sorted or
// removed on their own.
void TFrmSyncData::OpenOverdueSchemas()
{
    lblWarning->hide();
    dataprompts::runGuarded(this, m_a, [this] { m_schemas = exchange::loadOverdueSchemas(m_a); });
    grdSchemas->setRowCount(int(m_schemas.size()));
    for (int i = 0; i < m_schemas.size(); ++i) {
        const exchange::OverdueSchema& o = m_schemas[i];
        auto* check = syncui::cell(QString(), o.schema.id);
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Unchecked);
        grdSchemas->setItem(i, 0, check);
        grdSchemas->setItem(i, 1, syncui::cell(o.schema.seq.toString()));
        grdSchemas->setItem(i, 2, syncui::cell(o.tableName));
        grdSchemas->setItem(i, 3,
                            syncui::cell(o.lastUpdate.isValid()
                                             ? DateTimeToJalali(o.lastUpdate.date())
                                             : QString()));
        // An empty status marks the row as not yet run, so reloading the list makes its rows
        // selectable again.
        grdSchemas->setItem(i, 4, syncui::cell(QString()));
        // Whose schema it is and which rows it takes, before anyone ticks it.
        grdSchemas->setItem(i, 5, syncui::cell(o.savedByText));
        // Line breaks and runs of blanks are collapsed so that the condition fits one cell. An
        // empty condition is shown as text saying that all rows are taken.
        const QString condition = o.schema.whereSql.simplified();
        auto* shown = syncui::cell(condition.isEmpty() ? QStringLiteral("همه رديفها") : condition);
        shown->setToolTip(o.schema.whereTitle);
        grdSchemas->setItem(i, 6, shown);
    }
}

// Empty text, or a missing cell, means that the row has not been run or refused since the list was
// loaded.
QString TFrmSyncData::statusOf(int row) const
{
    const QTableWidgetItem* item = grdSchemas->item(row, 4);
    return item ? item->text() : QString();
}

// Rows that already have a status keep their tick as it is, because runSelected would pass over
// them anyway.
void TFrmSyncData::selectAll(bool on)
{
    for (int i = 0; i < grdSchemas->rowCount(); ++i)
        if (statusOf(i).isEmpty())
            grdSchemas->item(i, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TFrmSyncData::setButtonsEnabled(bool on)
{
    for (QPushButton* b : {btnSelectAll, btnClearAll, btnRun, btnExit})
        b->setEnabled(on);
}

// Returns false when no copy was started: nothing ticked, everything refused, or the question
// answered with anything but yes. Once copying has begun it returns true, even if tables failed or
// the user cancelled.
bool TFrmSyncData::runSelected()
{
    QList<int> rows;
    for (int i = 0; i < grdSchemas->rowCount(); ++i)
        if (grdSchemas->item(i, 0)->checkState() == Qt::Checked && statusOf(i).isEmpty()) rows << i;
    if (rows.isEmpty()) {
        ShowPersianMessage(QStringLiteral("جدولي انتخاب نشده است"));
        return false;
    }
    // A schema that cannot run is refused before anything is asked.
    QStringList refusals;
    dataprompts::runGuarded(this, m_a, [&] {
        // Going backwards keeps removeAt from shifting entries still to be visited, and prepend
        // restores grid order in the messages. With rows 0, 2, 5 and the last two refused, 5 is
        // removed first, then 2; rows keeps 0 and the messages read 2, 5.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            const QString refused =
                exchange::syncSchemaRunRefusal(m_a, m_s, m_schemas[rows[i]].schema);
            if (refused.isEmpty()) continue;
            grdSchemas->item(rows[i], 4)->setText(QStringLiteral("خطا در انتقال"));
            refusals.prepend(m_schemas[rows[i]].tableName + QStringLiteral(" : ") + refused);
            rows.removeAt(i);
        }
    });
    for (const QString& line : std::as_const(refusals))
        mmoLog->appendPlainText(line);
    if (rows.isEmpty()) {
        ShowPersianMessage(refusals.join(u'\n'));
        return false;
    }
    // The schemas that delete before they write are named, and asked about, before any copy.
    QStringList replaced;
    for (int row : std::as_const(rows))
        if (m_schemas[row].schema.importType.toInt() == 1) replaced << m_schemas[row].tableName;
    if (!replaced.isEmpty() &&
        PersianRemovalDlg(QStringLiteral("داده هاي جدولهاي زير که در اين پايگاه داده است حذف و با "
                                         "داده هاي دريافتي از سايت جايگزين مي شود :\n") +
                              replaced.join(u'\n') + QStringLiteral("\nآيا ادامه مي دهيد ؟"),
                          MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return false;
    // The copies below process events, so the buttons are disabled first to keep a second run from
    // starting inside this one.
    setButtonsEnabled(false);
    prgTotal->setRange(0, int(rows.size()));
    prgTotal->setValue(0);
    prgTable->setValue(0);
    // Refused schemas count as failures in the closing message: one refused and one failed copy
    // are reported as 2.
    int failed = int(refusals.size());
    // "انصراف" on a table's wait for the site ends the whole run.
    const int cancels = exchange::SiteWait::cancels();
    {
        // One object serves the whole run, so its tray state spans all tables. The block destroys
        // it before the buttons are enabled again.
        exchange::TSyncClass sync(m_a, m_s);
        // Asked before the copy's transaction, naming the rows it would remove.
        sync.AskReplace = [](const QString& question) {
            return PersianRemovalDlg(question, MsgDlgType::Confirmation,
                                     MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
        };
        sync.BeginTransfer();
        QStringList log;
        for (int row : rows) {
            // A changed counter means a wait was cancelled since the run began. Leaving by break
            // still reaches EndTransfer, and the rows not reached keep their tick and empty
            // status, so a later run can take them.
            if (exchange::SiteWait::cancels() != cancels) break;
            const exchange::SyncSchema& schema = m_schemas[row].schema;
            grdSchemas->item(row, 4)->setText(QStringLiteral("در حال انتقال"));
            // Lets the new status be painted before the copy occupies this thread, while user
            // input is held back.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // The object is reused, so an earlier table's error would otherwise be counted against
            // this one.
            sync.Failed = false;
            sync.LastError.clear();
            log.clear();
            try {
                sync.RunSchema(
                    schema,
                    [this](qint64 position, qint64 maximum) {
                        // The bar takes int values while the copy counts in 64 bits. A maximum of
                        // 3,000,000,000 rows is cut to 2,147,483,647 instead of wrapping to a
                        // negative number. A maximum of 0 makes Qt show a busy bar.
                        prgTable->setRange(0, int(qMin<qint64>(maximum, INT_MAX)));
                        prgTable->setValue(int(qMin<qint64>(position, INT_MAX)));
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    },
                    &log);
            } catch (const std::exception& e) {
                // An exception fails only this table and the loop goes on to the next. A message
                // the copy has already stored is kept in preference to the exception's text.
                sync.Failed = true;
                if (sync.LastError.isEmpty()) sync.LastError = QString::fromStdString(e.what());
            }
            for (const QString& line : log)
                mmoLog->appendPlainText(line);
            mmoLog->appendPlainText(QStringLiteral("تعداد بايت منتقل شده :") +
                                    QString::number(sync.BytesReceived));
            mmoLog->appendPlainText(QStringLiteral("تعداد ركورد منتقل شده : ") +
                                    QString::number(sync.RowCount));
            if (sync.Failed) {
                ++failed;
                grdSchemas->item(row, 4)->setText(QStringLiteral("خطا در انتقال"));
                if (!sync.LastError.isEmpty()) mmoLog->appendPlainText(sync.LastError);
            } else {
                grdSchemas->item(row, 4)->setText(QStringLiteral("انتقال انجام شد"));
            }
            // The tick stays visible but can no longer be changed, whether the copy succeeded or
            // failed. The status set above keeps the row out of later runs until the list is
            // loaded again.
            grdSchemas->item(row, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Failed tables advance the bar as well, since it counts tables handled. Refused ones
            // were taken out of rows before the range was set.
            prgTotal->setValue(prgTotal->value() + 1);
        }
        sync.EndTransfer();
    }
    // the bars stay where the run ended, under its closing message, until the next run
    setButtonsEnabled(true);
    // The counter is compared again because a cancel during the last table never reaches the test
    // at the top of the loop. The cancel message takes precedence over the number of failures.
    if (exchange::SiteWait::cancels() != cancels)
        ShowPersianMessage(QStringLiteral("بروز رساني به درخواست كاربر لغو شد"));
    else
        ShowPersianMessage(failed == 0 ? QStringLiteral("انتقال اطلاعات انجام شد")
                                       : QStringLiteral("انتقال %1 جدول انجام نشد").arg(failed));
    return true;
}

// ---- TFrmSyncVersions ----

} // namespace orgs
