/*
 * Provides two windows over the dictionary's tables: a list of system tables and a browser for the
 * rows of one table. A double click in the list opens the browser modally for the current row. The
 * browser's TableBrowserData holds the data set, which the grid and the navigator share; opening,
 * searching, filtering and importing go to it through guarded, so a failure comes back as false.
 * OpenTable has to come before the other actions, and the column order, widths and search column
 * are set anew after an open or an import.
 */
#include "orgs/table_browser_form.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/region_scope.h"
#include "core/session.h"
#include "db/connection.h"
#include "orgs/condition_maker_form.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orgs
{

TshowTables::TshowTables(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : TBaseForm(a, s, parent), m_data(new TableBrowserData(a, s.IsAdmin, this))
{
    // Both settings go into the SQL that OpenTable builds, so they must be in place before it is
    // called.
    m_data->setShowsSecrets(s.IsAdmin);
    m_data->setRegion(foundation::dataRegionOf(a, s));
    setObjectName(QStringLiteral("showTables"));
    Tag = 0;
    auto* v = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout;
    // Read-only because it is a caption: it names the column the quick filter works on, or says
    // that the column cannot be searched.
    EdSerachField = new QLineEdit(QStringLiteral("جستجو در ستون"), this);
    EdSerachField->setObjectName(QStringLiteral("EdSerachField"));
    EdSerachField->setReadOnly(true);
    EdValue = new QLineEdit(this);
    EdValue->setObjectName(QStringLiteral("EdValue"));
    filter->addWidget(EdSerachField, 1);
    filter->addWidget(EdValue, 1);
    v->addLayout(filter);

    Grid = new DataGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setLayoutDirection(Qt::RightToLeft);
    Grid->setAlternatingRowColors(true);
    v->addWidget(Grid, 1);

    auto* commands = new QHBoxLayout;
    navigator = new DataNavigator(this);
    navigator->setObjectName(QStringLiteral("navigator"));
    navigator->setShowRecordNumber(true);
    commands->addWidget(navigator);
    btnSearch = new QPushButton(QStringLiteral("جستجو"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnImport = new QPushButton(QStringLiteral("ورود داده ها"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    commands->addWidget(btnSearch);
    commands->addWidget(btnImport);
    commands->addStretch();
    v->addLayout(commands);

    ActSearch = new QAction(QStringLiteral("جستجو"), this);
    ActSearch->setObjectName(QStringLiteral("ActSearch"));
    ActSearch->setShortcut(QKeySequence(Qt::Key_F3));
    // A shortcut works once its action belongs to a widget. No menu or toolbar holds this one, so
    // without this line F3 would do nothing.
    addAction(ActSearch);
    connect(ActSearch, &QAction::triggered, this, &TshowTables::search);
    connect(btnSearch, &QPushButton::clicked, this, &TshowTables::search);
    connect(btnImport, &QPushButton::clicked, this, &TshowTables::ImportCsvFile);
    connect(EdValue, &QLineEdit::textChanged, this, &TshowTables::EdValueChange);
    // The new row takes the typing, not the quick filter, which would hide it.
    connect(navigator->button(DataNavigator::Insert), &QToolButton::clicked, this,
            &TshowTables::focusNewRow);
    // A click on a column header picks the column for the quick filter.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TshowTables::setSearchColumn);
    resize(900, 560);
}

bool TshowTables::guarded(const std::function<void()>& action)
{
    return dataprompts::runGuarded(this, m_a, action);
}

bool TshowTables::OpenTable(const QString& tableName, const QString& tableAlias,
                            const QString& whereText, const QString&)
{
    if (!m_s.IsAdmin) {
        const foundation::DataRights none{false, false, false};
        foundation::applyNavigatorRights(navigator, none);
        btnImport->hide();
    }
    const bool opened = guarded([&] { m_data->OpenTable(tableName, tableAlias, whereText); });
    // From here on the steps run even when the open failed, so the window still has its title and
    // an empty grid. A table without a dictionary title shows its plain name.
    setWindowTitle(m_data->tableDef().TableTitle.isEmpty() ? tableName
                                                           : m_data->tableDef().TableTitle);
    Grid->setDataSet(&m_data->query());
    navigator->setDataSet(&m_data->query());
    // The data set is already read-only for the same users, since its write permission also comes
    // from IsAdmin; this keeps the grid from offering an edit that would be refused.
    if (!m_s.IsAdmin) {
        Grid->setReadOnly(true);
        foundation::applyGridRights(Grid, {false, false, false});
    }
    shapeGrid();
    return opened;
}

void TshowTables::shapeGrid()
{
    DataSet& q = m_data->query();
    QHeaderView* header = Grid->horizontalHeader();
    // Every readable meaning stands beside its code.
    for (int c = 0; c < q.fieldCount(); ++c) {
        const Field& f = q.field(c);
        if (!f.isLookup()) continue;
        const int key = q.fieldIndex(f.lookup.keyField);
        // Works with visual positions, because earlier moves have already shifted the sections.
        // With the code shown at 1 and its meaning at 5, the meaning moves to 2 and the sections
        // from 2 to 4 shift one place on.
        if (key >= 0) header->moveSection(header->visualIndex(c), header->visualIndex(key) + 1);
    }
    // Caps wide columns at 120; narrower ones keep their width.
    for (int c = 0; c < q.fieldCount(); ++c)
        if (Grid->columnWidth(c) > 120) Grid->setColumnWidth(c, 120);
    const QList<int> shown = Grid->visibleColumns();
    // With no visible column the search column becomes -1, which leaves the caption as it is and
    // which isSearchable refuses.
    setSearchColumn(shown.isEmpty() ? -1 : shown.first());
}

void TshowTables::focusNewRow()
{
    const DataSet& q = m_data->query();
    // A click that did not put the data set into Insert leaves the focus where it was.
    if (!q.isActive() || q.state() != DataSetState::Insert) return;
    QHeaderView* columns = Grid->horizontalHeader();
    int first = -1;
    // Walks the visual order, since shapeGrid may have moved sections, but keeps the logical index
    // the model needs. If visual 0 is hidden and visual 1 is logical column 3, first becomes 3.
    for (int v = 0; v < columns->count() && first < 0; ++v)
        if (!columns->isSectionHidden(columns->logicalIndex(v))) first = columns->logicalIndex(v);
    Grid->setFocus();
    if (first >= 0) Grid->setCurrentIndex(Grid->model()->index(q.recNo(), first));
}

// Chooses the column without touching the filter; a filter already set stays on its old column
// until the text in EdValue changes.
void TshowTables::setSearchColumn(int column)
{
    SearchColumn = column;
    DataSet& q = m_data->query();
    if (column >= 0 && column < q.fieldCount())
        EdSerachField->setText(QStringLiteral("جستجو در ستون ") + q.field(column).title);
}

// Called on every change of the text, so the rows follow the typing. When the column is refused
// the caption says so, until setSearchColumn writes a column's name there again. An empty text is
// accepted whatever the column.
void TshowTables::EdValueChange(const QString& text)
{
    guarded([&] {
        if (!m_data->setQuickFilter(SearchColumn, text))
            EdSerachField->setText(QStringLiteral("غير قابل جستجو"));
    });
}

void TshowTables::search()
{
    TfrmConditionMaker maker(m_a, this);
    maker.ConditionText.clear();
    maker.TableName = m_data->TableName;
    maker.TableAlias = m_data->TableAlias;
    maker.exec();
    // The result of exec() is not asked. The condition text alone decides, and applyCondition
    // leaves the rows alone when it is empty or "(1=1)".
    const QString condition = maker.ConditionText;
    guarded([&] { m_data->applyCondition(condition); });
}

void TshowTables::ImportCsvFile()
{
    const QString fileName =
        QFileDialog::getOpenFileName(this, QStringLiteral("ورود داده ها"), QString(),
                                     QStringLiteral("فايل متني (*.csv *.txt);;همه فايلها (*)"));
    if (fileName.isEmpty()) return;
    importFile(fileName);
}

void TshowTables::importFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowPersianMessage(QStringLiteral("فايل %1 خوانده نشد").arg(fileName));
        return;
    }
    // The content is held in memory and the file closed before the questions are asked, so the
    // import no longer depends on the file.
    const QByteArray content = file.readAll();
    file.close();
    CsvImportOptions options;
    // An answer other than Yes keeps the old rows.
    options.deleteOld =
        PersianRemovalDlg(QStringLiteral("داده هاي قبلي حذف شود ؟"), MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes;
    // The conversion question is left out when no importable field holds text, because the
    // converter is applied to text and memo fields only.
    const auto converter = iranSystemTextConverter();
    if (converter && m_data->hasTextImportField() &&
        PersianMessageDlg(QStringLiteral("تبديل سيستم ايرانسيستم به ويندوز انجام شود?"),
                          MsgDlgType::Confirmation,
                          MsgDlgButton::Yes | MsgDlgButton::No) == ModalResult::Yes)
        options.convertText = converter;
    QProgressBar* progress = nullptr;
    // The bar is made at the first report, when the total is known. An import that is refused at
    // once or has no lines therefore shows none.
    options.progress = [&](int done, int total) {
        if (!progress) progress = CreateWaitProgress(total, this);
        progress->setValue(done);
    };
    CsvImportResult result;
    const bool ok = guarded([&] {
        try {
            result = m_data->importCsv(content, options);
        } catch (...) {
            // Closed before the exception reaches guarded, so the bar is gone when the failure is
            // shown. The null keeps the close after guarded from running a second time.
            if (progress) CloseWaitProgress(progress);
            progress = nullptr;
            throw;
        }
    });
    if (progress) CloseWaitProgress(progress);
    // Once under way, the import reopens the data set whether it succeeds or fails, so the columns
    // are shaped again in both cases. This also puts the quick filter's column back to the first
    // visible one.
    shapeGrid();
    if (ok) ShowPersianMessage(importReport(result));
}

// ---- system tables ----

TFrmtables::TFrmtables(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QWidget(parent), m_a(a), m_s(s)
{
    setObjectName(QStringLiteral("Frmtables"));
    setWindowTitle(QStringLiteral("جداول سيستم"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing the window deletes it, so it must be created with new and not be used after it is
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    QTables = new DataSet(a, this);
    QTables->setObjectName(QStringLiteral("QTables"));
    // The column table_name is read for openCurrent, although LoadSystemTables hides it.
    QTables->setSql(QStringLiteral("SELECT id, table_name, table_title, description FROM al_tables "
                                   "WHERE id < 10000 AND tovra = 1 ORDER BY id"));
    Grid = new DataGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setReadOnly(true);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setDataSet(QTables);
    v->addWidget(Grid, 1);
    auto* bottom = new QHBoxLayout;
    auto* nav = new DataNavigator(this);
    nav->setDataSet(QTables);
    nav->setVisibleButtons(
        {DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last});
    nav->setShowRecordNumber(true);
    bottom->addWidget(nav);
    btnReload = new QPushButton(QStringLiteral("بازخواني"), this);
    btnReload->setObjectName(QStringLiteral("btnReload"));
    bottom->addWidget(btnReload);
    bottom->addStretch();
    v->addLayout(bottom);
    connect(btnReload, &QPushButton::clicked, this, &TFrmtables::LoadSystemTables);
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { openCurrent(); });
    // Comes after the grid has its data set, because loading also hides columns and sets header
    // titles through the grid.
    LoadSystemTables();
    resize(640, 480);
}

void TFrmtables::LoadSystemTables()
{
    dataprompts::runGuarded(this, m_a, [&] {
        QTables->close();
        QTables->open();
        const QStringList titles = {QStringLiteral("شماره"), QStringLiteral("عنوان جدول"),
                                    QStringLiteral("توضيحات")};
        const QStringList names = {QStringLiteral("id"), QStringLiteral("table_title"),
                                   QStringLiteral("description")};
        for (int c = 0; c < QTables->fieldCount(); ++c) {
            // Columns are matched by name, not position. The names and titles lists run in
            // parallel and must keep the same order: table_title is found at 1 and takes
            // titles[1]. A column that is not listed gives -1 and is hidden.
            const int at = int(names.indexOf(QTables->field(c).name.toLower()));
            Grid->setColumnHidden(c, at < 0);
            if (at >= 0) Grid->dataModel()->setHeaderTitle(c, titles[at]);
        }
    });
}

void TFrmtables::openCurrent()
{
    // After a failed load or with an empty list there is no current row to open.
    if (!QTables->isActive() || QTables->isEmpty()) return;
    const QString table = QTables->value(QStringLiteral("table_name")).toString().trimmed();
    if (table.isEmpty()) return;
    // Lives on the stack while exec() blocks, so the browser and its data set are gone when this
    // returns. It is shown even if OpenTable failed, with an empty grid.
    TshowTables browser(m_a, m_s, this);
    browser.OpenTable(table, QString(), QString());
    browser.exec();
}

} // namespace orgs
