/*
 * Leads the user through three pages, for the table, its map and the file, and hands the choices
 * to an import engine. The current table decides which maps are loaded and which record choices
 * the last page offers; the current map row supplies the record length a file is checked against
 * and the settings of the run. The import runs in the window's own thread, and its progress hook
 * pumps the event loop, so clicks and timer ticks arrive in the middle of it. The m_running,
 * m_cancel, m_closeAfterRun and m_imported flags keep those events in order.
 */
#include "exchange/files/import_form.h"

#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/import_run.h"
#include "exchange/files/map_wizard.h"
#include "platform/config_paths.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace exchange
{

namespace
{

// A number typed in a box; 0 when empty or not a number.
qint64 boxNumber(const QLineEdit* box)
{
    bool ok = false;
    const qint64 n = box->text().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The progress holds the index of the record in hand: that record is read too.
qint64 recordsRead(const ImportProgress& p)
{
    // With 10 records, index 4 and 3 applied this gives 5. An index of 10 would give 11 and is
    // held at 10.
    return qMin(p.recordCount, qMax(p.index + 1, p.applied));
}

// Formats milliseconds as hours, minutes and seconds, dropping the fraction of a second: 3725000
// ms is 3725 s, which gives 1, 62 % 60 = 2 and 5, so "01:02:05". The hours are not wrapped at 24.
QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The session is kept by reference and must outlive the window. The connection is cloned, so the
// window's data sets and the import work on the clone and not on the caller's connection.
TImportFrm::TImportFrm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_s(s), m_own(a.clone()), m_engine(std::make_unique<Timport>())
{
    setWindowTitle(QStringLiteral("ورود و خروج داده"));
    setLayoutDirection(Qt::RightToLeft);
    chooseFile = [this](const QString& filter) {
        // The demo installation writes its file into the data folder.
        const QString typed = edFileName->text().trimmed();
        const QString start = typed.isEmpty() ? platform::dataFolder() : typed;
        return QFileDialog::getOpenFileName(this, QStringLiteral("فايل ورودي"), start, filter);
    };

    // Fills QTables and QMaps, so it has to come before the grids are built on them and before
    // their afterScroll handlers are set.
    makeTableAndMapSets(*m_own, this, MapDirection::Import, QTables, QMaps);

    auto* layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    QVBoxLayout* l = nullptr;
    addTableAndMapPages(pages, QTables, QMaps, gridTables, gridMaps);
    QWidget* filePage = addWizardPage(pages, QStringLiteral("فايل ورودي را انتخاب کنيد"), l);
    addFileRow(filePage, l, edFileName, btnChooseFile);
    auto* choices = new QGridLayout;
    rbPerson = new QRadioButton(QStringLiteral("فقط کد پرسنلي"), filePage);
    edPerson = new QLineEdit(filePage);
    rbAll = new QRadioButton(QStringLiteral("همه ركوردها را بخوان"), filePage);
    rbRange = new QRadioButton(QStringLiteral("از ركورد"), filePage);
    edFrom = new QLineEdit(filePage);
    auto* toLabel = new QLabel(QStringLiteral("تا ركورد"), filePage);
    // The label has no member of its own; showChoices finds it by this name to hide it along with
    // the range boxes.
    toLabel->setObjectName(QStringLiteral("toLabel"));
    edTo = new QLineEdit(filePage);
    for (QLineEdit* box : {edPerson, edFrom, edTo}) {
        box->setLayoutDirection(Qt::LeftToRight);
        box->setMaximumWidth(120);
    }
    choices->addWidget(rbPerson, 0, 0);
    choices->addWidget(edPerson, 0, 1);
    choices->addWidget(rbAll, 1, 0);
    choices->addWidget(rbRange, 2, 0);
    choices->addWidget(edFrom, 2, 1);
    choices->addWidget(toLabel, 2, 2);
    choices->addWidget(edTo, 2, 3);
    choices->setColumnStretch(4, 1);
    l->addLayout(choices);
    btnImport = new QPushButton(QStringLiteral("ورود داده ها"), filePage);
    l->addWidget(btnImport, 0, Qt::AlignLeading);
    lblProgress = new QLabel(filePage);
    lblTime = new QLabel(filePage);
    l->addWidget(lblProgress);
    l->addWidget(lblTime);
    progress = new QProgressBar(filePage);
    progress->setValue(0);
    l->addWidget(progress);
    l->addStretch();
    layout->addWidget(pages, 1);

    addWizardButtons(this, layout, btnBack, btnNext, btnCancel);

    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &TImportFrm::timerTick);
    connect(btnNext, &QPushButton::clicked, this, &TImportFrm::next);
    connect(btnBack, &QPushButton::clicked, this, &TImportFrm::back);
    connect(gridTables, &QAbstractItemView::doubleClicked, this, &TImportFrm::next);
    connect(gridMaps, &QAbstractItemView::doubleClicked, this, &TImportFrm::next);
    connect(btnCancel, &QPushButton::clicked, this, &TImportFrm::reject);
    connect(btnChooseFile, &QPushButton::clicked, this, [this] {
        // The map's own file name serves as the dialog's filter, "X.DAT" becoming "X.DAT (X.DAT)";
        // without one, all DAT files are offered.
        const QString pattern = QMaps->isActive() && !QMaps->isEmpty()
                                    ? QMaps->value(QStringLiteral("filename")).toString().trimmed()
                                    : QString();
        const QString filter = pattern.isEmpty() ? QStringLiteral("DAT Files (*.DAT)")
                                                 : QStringLiteral("%1 (%1)").arg(pattern);
        const QString name = chooseFile ? chooseFile(filter) : QString();
        if (!name.isEmpty()) takeFile(name);
    });
    // textEdited is sent for typing and not for setText, so the choice changes only when the user
    // enters a code.
    connect(edPerson, &QLineEdit::textEdited, this, [this] { rbPerson->setChecked(true); });
    connect(btnImport, &QPushButton::clicked, this, &TImportFrm::runImport);
    // Moving to another table row reloads its maps and the choices of the last page; moving
    // between maps affects just the buttons.
    QTables->afterScroll = [this](DataSet&) { tableChanged(); };
    QMaps->afterScroll = [this](DataSet&) { updateButtons(); };

    m_engine->hooks.confirmClear = [] {
        return PersianRemovalDlg(QStringLiteral("نوع ورود داده تعيين مي کند که داده هاي قبلي جدول "
                                                "پاک شوند . آيا مطمئن هستيد "),
                                 MsgDlgType::Confirmation,
                                 MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::No) ==
               ModalResult::Yes;
    };
    m_engine->hooks.confirmPurge = [](const QString& question) {
        return PersianRemovalDlg(question, MsgDlgType::Confirmation,
                                 MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::No) ==
               ModalResult::Yes;
    };
    // The engine learns of a cancel through this flag, which reject() raises while the run is
    // under way.
    m_engine->hooks.cancelRequested = [this] { return m_cancel; };
    m_engine->hooks.confirmStop = [this] {
        const bool stop = PersianMessageDlg(QStringLiteral("آيا ادامه عمليات متوقف شود؟"),
                                            MsgDlgType::Confirmation,
                                            MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::No) ==
                          ModalResult::Yes;
        // Lowered whatever the answer, so that after a "no" the same request is not put again
        // until the user cancels once more.
        m_cancel = false;
        return stop;
    };
    m_engine->hooks.continueAfterError = [](const QString& details) {
        return ShowMessageWithDetails(
                   QStringLiteral("ورود داده با مشکل مواجه شد. آيا ادامه مي دهيد؟"), details,
                   MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::No) == ModalResult::Yes;
    };
    m_engine->hooks.progress = [this] {
        showProgress();
        // Lets the cancel click, repaints and the timer through during the run. Any slot can
        // therefore be entered while runImport is still on the stack, which is why next, back and
        // runImport test m_running.
        QApplication::processEvents();
    };
    resize(640, 440);
}

TImportFrm::~TImportFrm() = default;

void TImportFrm::OpenImportTables()
{
    m_cancel = false;
    showPage(0);
    guarded([this] { QTables->open(); });
    // Loads the maps of the first table shown, without waiting for the user to move in the grid.
    if (QTables->isActive() && !QTables->isEmpty()) tableChanged();
    updateButtons();
}

void TImportFrm::tableChanged()
{
    guarded([this] { openMapsOfCurrentTable(QTables, QMaps); });
    showChoices();
    updateButtons();
}

// Personnel tables are read for one person or all; other tables for all records or a range.
void TImportFrm::showChoices()
{
    // Stays false when no table is loaded, so the choices for all records or a range are shown
    // then.
    bool personnel = false;
    if (QTables->isActive() && !QTables->isEmpty()) {
        personnel = QTables->value(QStringLiteral("id")).toInt() == kPersonnelTableId ||
                    (QTables->hasField(QStringLiteral("link_to_master")) &&
                     QTables->value(QStringLiteral("link_to_master")).toInt() != 0);
    }
    rbPerson->setVisible(personnel);
    edPerson->setVisible(personnel);
    rbAll->setVisible(!personnel);
    rbRange->setVisible(!personnel);
    edFrom->setVisible(!personnel);
    edTo->setVisible(!personnel);
    findChild<QLabel*>(QStringLiteral("toLabel"))->setVisible(!personnel);
    (personnel ? rbPerson : rbAll)->setChecked(true);
}

int TImportFrm::mapCount() const
{
    return QMaps->isActive() ? QMaps->recordCount() : 0;
}

void TImportFrm::next()
{
    // A double click on a grid also comes here, and it does so even when the button is disabled.
    if (m_running) return;
    const int index = pages->currentIndex();
    // Page 0 holds the tables, 1 the maps and 2 the file. A table with a single map leaves nothing
    // to choose, so page 1 is skipped; with no map or several it is shown.
    showPage(index == 0 && mapCount() == 1 ? 2 : index + 1);
}

void TImportFrm::back()
{
    if (m_running) return;
    const int index = pages->currentIndex();
    // Mirrors next(): from the file page a single map leads straight back to the tables.
    showPage(index == 2 && mapCount() == 1 ? 0 : index - 1);
}

void TImportFrm::showPage(int index)
{
    // next() and back() pass their sum unchecked, so -1 and one past the last page arrive here and
    // are ignored.
    if (index < 0 || index >= pages->count()) return;
    pages->setCurrentIndex(index);
    updateButtons();
}

void TImportFrm::updateButtons()
{
    const int index = pages->currentIndex();
    btnBack->setEnabled(!m_running && index > 0);
    btnNext->setEnabled(!m_running && index < pages->count() - 1);
    btnChooseFile->setEnabled(!m_running);
    btnImport->setEnabled(!m_running && !m_imported && mapCount() > 0);
}

bool TImportFrm::takeFile(const QString& fileName)
{
    // The file must hold whole records: with a sum_len of 120, 1200 bytes fit and 1210 leave 10
    // over. A length of 0, also used when there is no map, is refused before the modulo could
    // divide by it.
    const qint64 length = mapCount() > 0 ? QMaps->value(QStringLiteral("sum_len")).toLongLong() : 0;
    if (length <= 0 || QFileInfo(fileName).size() % length != 0) {
        ShowPersianMessage(fileDoesNotFitMessage(length));
        return false;
    }
    edFileName->setText(fileName);
    return true;
}

void TImportFrm::runImport()
{
    if (m_running || m_imported || mapCount() == 0) return;
    // Copies the current map row into a plain structure before the run, so the settings handed
    // over do not depend on where QMaps stands later.
    const ImportMapRow map = [this] {
        ImportMapRow m;
        m.id = QMaps->value(QStringLiteral("id")).toLongLong();
        m.schema_id = QMaps->value(QStringLiteral("schema_id")).toLongLong();
        m.import_type = QMaps->value(QStringLiteral("import_type")).toInt();
        for (int k = 0; k < 3; ++k) {
            m.master_field[k] =
                QMaps->value(QStringLiteral("master_field%1").arg(k + 1)).toLongLong();
            m.master_field_name[k] =
                QMaps->value(QStringLiteral("master_field_name%1").arg(k + 1)).toString().trimmed();
        }
        return m;
    }();
    const QString table = QMaps->value(QStringLiteral("table_name")).toString().trimmed();
    // Stays 0 when the person choice is hidden or its box holds no number.
    const int person = rbPerson->isVisible() ? int(boxNumber(edPerson)) : 0;
    // Both limits stay at -1 unless the range is offered and chosen.
    qint64 from = -1, to = -1;
    if (rbRange->isVisible() && rbRange->isChecked()) {
        from = boxNumber(edFrom);
        to = boxNumber(edTo);
    }
    // Set before the engine starts, because the first progress call may already deliver clicks.
    // Clearing m_cancel keeps an earlier cancel from stopping this run.
    m_running = true;
    m_cancel = false;
    updateButtons();
    timer->start();
    const ImportResult result =
        m_engine->RunImport(*m_own, table, map, edFileName->text().trimmed(), from, to, person,
                            m_s.YearId, foundation::dataRegionOf(*m_own, m_s));
    timer->stop();
    m_running = false;
    // A try that wrote nothing leaves the window as it was, for another file or choice.
    m_imported = result.outcome == ImportOutcome::Done;
    lblProgress->clear();
    lblTime->clear();
    // a finished import leaves its bar full under its closing message
    if (m_imported)
        progress->setValue(progress->maximum());
    else
        progress->setValue(0);
    if (m_imported) btnCancel->setText(QStringLiteral("خروج"));
    // updateButtons enables the back button on any page after the first, so it has to run before
    // the line that disables it for good after a finished import.
    updateButtons();
    if (m_imported) btnBack->setEnabled(false);
    if (!result.message.isEmpty()) ShowPersianMessage(result.message);
    // Carries out the close that reject() put off, calling the base class since the run is over
    // and its message has been shown.
    if (m_closeAfterRun) QDialog::reject();
}

// Escape and the window's close button end up here as well. During a run the window must stay, as
// the engine and the hooks still use it, so the request is noted and runImport closes the window
// at its end.
void TImportFrm::reject()
{
    m_cancel = true;
    if (m_running) {
        m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}

void TImportFrm::showProgress()
{
    const ImportProgress& p = m_engine->progress;
    // A labelled phase counts in steps; without a label the bar follows the records.
    if (!p.label.isEmpty()) {
        lblProgress->setText(p.label);
        // At least 1, since Qt shows a bar whose minimum and maximum are both 0 as a busy
        // indicator.
        progress->setMaximum(qMax(1, p.stepCount));
        progress->setValue(qMin(p.step, progress->maximum()));
        return;
    }
    // The bar takes int values, so 64-bit counts are clipped at INT_MAX.
    progress->setMaximum(int(qMin<qint64>(p.recordCount, INT_MAX)));
    progress->setValue(int(qMin<qint64>(recordsRead(p), INT_MAX)));
}

QString TImportFrm::countText(const ImportProgress& p)
{
    return QStringLiteral(" تعداد کل رکورد : %1 ، رکورد خوانده شده : %2 ، رکورد درج شده : %3")
        .arg(p.recordCount)
        .arg(recordsRead(p))
        .arg(p.applied);
}

void TImportFrm::timerTick()
{
    const ImportProgress& p = m_engine->progress;
    showProgress();
    // Before the first unit there is no rate to work from, and the next lines would divide by 0;
    // at the maximum nothing remains to estimate.
    if (progress->value() == 0 || progress->value() >= progress->maximum()) return;
    // Assumes a steady pace: 20 s for 50 of 200 units gives a total of 80 s, so the label shows 25
    // percent and 00:01:00 remaining.
    const double elapsed = double(p.started.elapsed());
    const double total = elapsed / progress->value() * progress->maximum();
    if (total > 0)
        lblTime->setText(QStringLiteral("%") +
                         QString::number(qRound(100.0 * progress->value() / progress->maximum())) +
                         QStringLiteral(" زمان تقريبي باقي مانده: ") +
                         clockText(qint64(total - elapsed)));
    else
        lblTime->clear();
    // While a phase has a label, showProgress has already put it here and neither branch may
    // overwrite it.
    if (p.recordCount > 0 && p.label.isEmpty())
        lblProgress->setText(countText(p));
    else if (p.label.isEmpty())
        lblProgress->clear();
}

bool TImportFrm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, *m_own, action);
}

} // namespace exchange
