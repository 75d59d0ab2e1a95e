/*
 * Walks the user through choosing a table, one of its export maps and a target file, then writes
 * the map's rows to that file as fixed-length records. Moving in the table dataset reopens the map
 * dataset, and movement in either one refreshes the buttons, so saving is offered just while the
 * current table has a map. Database work goes through guarded(), whose false result ends a save
 * with the dialog still open. OpenExportTables() opens the table list, so it belongs before the
 * user sees the dialog.
 */
#include "exchange/files/export_form.h"

#include "core/data_set.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "exchange/files/export_fields.h"
#include "exchange/files/map_wizard.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace exchange
{

// The connection and the session are kept by reference and must outlive the dialog. The datasets
// are made before the pages, because the grids are built on them.
TExportFrm::TExportFrm(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s)
{
    setWindowTitle(QStringLiteral("ورود و خروج داده"));
    setLayoutDirection(Qt::RightToLeft);
    // The file name box is read when the lambda runs, not here, so this can be set before the box
    // exists.
    chooseFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("فايل خروجي"), edFileName->text(),
                                            QStringLiteral("فايل DAT (*.dat);;همه فايلها (*)"));
    };

    makeTableAndMapSets(a, this, MapDirection::Export, QTables, QMaps);

    auto* layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    QVBoxLayout* l = nullptr;
    addTableAndMapPages(pages, QTables, QMaps, gridTables, gridMaps);
    QWidget* filePage = addWizardPage(pages, QStringLiteral("فايل خروجي را انتخاب کنيد"), l);
    addFileRow(filePage, l, edFileName, btnChooseFile);
    btnSave = new QPushButton(QStringLiteral("ذخيره داده ها"), filePage);
    l->addWidget(btnSave, 0, Qt::AlignLeading);
    lblNoMap = new QLabel(filePage);
    lblNoMap->setObjectName(QStringLiteral("lblNoMap"));
    lblNoMap->setWordWrap(true);
    lblNoMap->setStyleSheet(QStringLiteral("color: #a03020"));
    l->addWidget(lblNoMap);
    progress = new QProgressBar(filePage);
    progress->setValue(0);
    l->addWidget(progress);
    l->addStretch();
    layout->addWidget(pages, 1);

    addWizardButtons(this, layout, btnBack, btnNext, btnCancel);

    // showPage() ignores an index outside the pages, so both buttons pass the neighbouring index
    // unchecked.
    connect(btnNext, &QPushButton::clicked, this, [this] { showPage(pages->currentIndex() + 1); });
    connect(btnBack, &QPushButton::clicked, this, [this] { showPage(pages->currentIndex() - 1); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnChooseFile, &QPushButton::clicked, this, [this] {
        const QString name = chooseFile ? chooseFile() : QString();
        // An empty name means the choice was cancelled; the name typed so far stays.
        if (!name.isEmpty()) edFileName->setText(name);
    });
    connect(btnSave, &QPushButton::clicked, this, &TExportFrm::saveData);
    // These handlers reach btnSave and lblNoMap through updateButtons(), so they are attached once
    // the widgets exist.
    QTables->afterScroll = [this](DataSet&) { tableChanged(); };
    QMaps->afterScroll = [this](DataSet&) { updateButtons(); };
    resize(620, 420);
}

void TExportFrm::OpenExportTables()
{
    showPage(0);
    guarded([this] { QTables->open(); });
    // showPage() refreshed the buttons before the tables were open; this second call shows the
    // real state, also when opening failed.
    updateButtons();
}

// Runs on every move in the table list. The buttons are refreshed even if the maps could not be
// opened.
void TExportFrm::tableChanged()
{
    guarded([this] { openMapsOfCurrentTable(QTables, QMaps); });
    updateButtons();
}

void TExportFrm::showPage(int index)
{
    if (index < 0 || index >= pages->count()) return;
    pages->setCurrentIndex(index);
    updateButtons();
}

void TExportFrm::updateButtons()
{
    const int index = pages->currentIndex();
    btnBack->setEnabled(index > 0);
    btnNext->setEnabled(index < pages->count() - 1);
    const bool map = QMaps->isActive() && !QMaps->isEmpty();
    // The file name is not part of this condition; saveData() checks it.
    btnSave->setEnabled(map);
    // why nothing can be saved
    const bool tables = QTables->isActive() && !QTables->isEmpty();
    lblNoMap->setText(map      ? QString()
                      : tables ? QStringLiteral("براي جدول انتخاب شده نگاشت خروجي تعريف نشده است")
                               : QStringLiteral("هيچ نگاشت خروجي تعريف نشده است؛ نگاشتها در "
                                                "«نگاشت ورود و خروج» تعريف مي شوند"));
    lblNoMap->setVisible(!map);
}

void TExportFrm::saveData()
{
    if (!QMaps->isActive() || QMaps->isEmpty()) return;
    const QString fileName = edFileName->text().trimmed();
    if (fileName.isEmpty()) {
        ShowPersianMessage(QStringLiteral("نام فايل خروجي را وارد کنيد"));
        return;
    }
    // The export replaces the file without asking, so anything but Yes leaves before it is
    // touched.
    if (QFileInfo::exists(fileName) &&
        PersianRemovalDlg(
            QStringLiteral("فايل وجود دارد . آيا جايگزين شود"), MsgDlgType::Confirmation,
            MsgDlgButtons(MsgDlgButton::Yes) | MsgDlgButton::Cancel) != ModalResult::Yes)
        return;
    const qint64 map = QMaps->value(QStringLiteral("id")).toLongLong();
    ExportResult result;
    const bool done = guarded([&] {
        // The empty text adds no condition to the map's own, and the administrator flag decides
        // whether secret data is written.
        result = ExportTableToDat(
            m_a, m_s.RegionId, map, QString(), fileName, foundation::dataRegionOf(m_a, m_s),
            [this](int row, int total) {
                progress->setMaximum(total);
                progress->setValue(row);
                // The export runs on the GUI thread, so the bar repaints only through this call.
                // User input is held back, or a click could start a second save or close the
                // dialog midway.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            m_s.IsAdmin);
    });
    // Without a finished export the result holds no count worth showing.
    if (!done) return;
    if (result.emptyFormTwo)
        ShowPersianMessage(QStringLiteral(
            "تعداد فرم 2 صادره برابر صفر خواهد بود که اين امر دو دليل دارد .يا از تاريخ انتخاب شده "
            "به بعد اصلا حکمي صادر نشده يا حکم صادر شده ولي فرد ابلاغ تاييد شده ندارد"));
    const QString count = QStringLiteral("تعداد رکورد ذخيره شده : %1").arg(result.records);
    // Problems are fields left blank; their records are in the file and in the count.
    if (result.problems.isEmpty())
        ShowPersianMessage(count);
    else
        ShowMessageWithDetails(
            count + u'\n' +
                QStringLiteral("%1 مورد نوشته نشد و خالي ماند").arg(result.problems.size()),
            result.problems.join(u'\n'));
    accept();
}

bool TExportFrm::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

} // namespace exchange
