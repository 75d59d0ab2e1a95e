/*
 * Shows and edits one unit's statistics for one form, either row by row in a plain grid or as a
 * table laid out from the form's axes. LoadForm600 fills the lists, builds the pages for one of
 * the two layouts and ends in reload, which also runs when a list changes: it copies the lists
 * into the logic object and loads through it. Plain rows are saved by their data set, with checks
 * hooked into posting, while table cells are written through saveClick. The flag m_filling marks
 * changes made by code, so that they start no reload and count as no edit.
 */
#include "orgs/form600.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/id_sequences.h"
#include "server/orgs/form_views.h"
#include "widgets/data_grid.h"
#include "widgets/data_navigator.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace orgs
{

namespace
{
const QColor kFixedColour(0xe8, 0xe8, 0xe8);

// The object name matters beyond this function: LoadForm600 finds the caption of a list by this
// name plus "Label".
QComboBox* combo(QWidget* parent, const char* name)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(160);
    return c;
}

// Clearing and refilling a combo box changes its current index and so emits the signal that
// reloads; callers raise m_filling first. The id travels as item data, and the text is either the
// name or id and name, such as "12,X". An id that is not among the items gives index -1, no choice
// at all.
void fillCombo(QComboBox* c, const QList<ListItem>& items, int selected, bool withId)
{
    c->clear();
    for (const ListItem& i : items)
        c->addItem(withId ? QString::number(i.id) + u',' + i.name : i.name, i.id);
    c->setCurrentIndex(c->findData(selected));
}
} // namespace

TForm600::TForm600(db::Connection& a, const foundation::Session& s, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_logic(a, s)
{
    setObjectName(QStringLiteral("Form600"));
    setWindowTitle(QStringLiteral("فرم 600"));
    setLayoutDirection(Qt::RightToLeft);
    resize(980, 560);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Years = combo(this, "Years");
    Statistics = combo(this, "Statistics");
    FieldList = combo(this, "FieldList");
    CourseList = combo(this, "CourseList");
    BaseList = combo(this, "BaseList");
    GroupList = combo(this, "GroupList");
    const QList<QPair<QString, QComboBox*>> combos{
        {QStringLiteral("سال تحصيلي"), Years}, {QStringLiteral("نوع آمار"), Statistics},
        {QStringLiteral("رشته"), FieldList},   {QStringLiteral("درس"), CourseList},
        {QStringLiteral("پايه"), BaseList},    {QStringLiteral("گروه"), GroupList}};
    for (const auto& c : combos) {
        auto* label = new QLabel(c.first, this);
        label->setObjectName(c.second->objectName() + QStringLiteral("Label"));
        label->setBuddy(c.second);
        top->addWidget(label);
        top->addWidget(c.second);
        // Skipped while code fills the lists: the steps of that would otherwise load data for a
        // half-set selection.
        connect(c.second, &QComboBox::currentIndexChanged, this, [this] {
            if (!m_filling) reload();
        });
    }
    top->addStretch();
    v->addLayout(top);
    FormPages = new QTabWidget(this);
    FormPages->setObjectName(QStringLiteral("FormPages"));
    v->addWidget(FormPages, 1);
    auto* bottom = new QHBoxLayout;
    BtnExit = new QPushButton(QStringLiteral("خروج"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    BtnSave = new QPushButton(QStringLiteral("ذخيره تغييرات "), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setVisible(false);
    bottom->addWidget(BtnSave);
    bottom->addStretch();
    bottom->addWidget(BtnExit);
    v->addLayout(bottom);
    connect(BtnSave, &QPushButton::clicked, this, &TForm600::saveClick);
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::accept);
}

TForm600::~TForm600() = default;

QComboBox* TForm600::list(int breakdown) const
{
    switch (breakdown) {
    case ByField:
        return FieldList;
    case ByCourse:
        return CourseList;
    case ByBase:
        return BaseList;
    case ByGroup:
        return GroupList;
    default:
        return nullptr;
    }
}

int TForm600::gridRow(int row) const
{
    return m_logic.headerRows() + row;
}

// An exact, case-sensitive match on the user code. In the formatted grid it decides whether cells
// can be typed into, whether the save button is shown and enabled, and whether saveClick goes on.
bool TForm600::canEdit() const
{
    return m_s.UserCode == QStringLiteral("admin");
}

// Meant to succeed once per dialog, since a second successful load would add a further set of
// pages to FormPages. A form that is not found still returns true, with the breakdown lists hidden
// and no pages built; false means a message was shown.
bool TForm600::LoadForm600(int formId, qint64 unitId, int unitSex)
{
    bool loaded = false;
    try {
        loaded = m_logic.LoadForm600(formId, unitId, unitSex);
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return false;
    }
    if (!loaded) {
        ShowPersianMessage(m_logic.loadError);
        return false;
    }
    m_filling = true;
    fillCombo(Years, m_logic.years, m_logic.year, false);
    fillCombo(Statistics, m_logic.periods, m_logic.period, false);
    for (int b : {ByField, ByBase, ByCourse, ByGroup}) {
        QComboBox* c = list(b);
        const bool shown = m_logic.exists() && m_logic.listShown(b);
        c->setVisible(shown);
        findChild<QLabel*>(c->objectName() + QStringLiteral("Label"))->setVisible(shown);
        if (shown) fillCombo(c, m_logic.listItems(b), m_logic.selected.value(b, -1), true);
    }
    m_filling = false;
    if (!m_logic.exists()) return true;
    // The form and the unit whose statistics it takes.
    QString unit;
    try {
        unit = m_a.scalar(QStringLiteral("SELECT name FROM b_orgs WHERE id = ?"), {unitId})
                   .toString()
                   .trimmed();
    } catch (const db::DbError&) {
    }
    setWindowTitle(m_logic.caption() + QStringLiteral(" - ") + unit + QStringLiteral(" (") +
                   QString::number(unitId) + u')');
    if (m_logic.formatted())
        buildFormatted();
    else
        buildPlain();
    reload();
    return true;
}

// A breakdown list without a current item is left out of selected, not entered as 0, so that
// selectionComplete can tell a missing choice from a chosen id. A year or period without a current
// item reads as 0.
void TForm600::readSelections()
{
    m_logic.year = Years->currentData().toInt();
    m_logic.period = Statistics->currentData().toInt();
    m_logic.selected.clear();
    for (int b : {ByField, ByBase, ByCourse, ByGroup})
        if (m_logic.listShown(b) && list(b)->currentIndex() >= 0)
            m_logic.selected[b] = list(b)->currentData().toInt();
}

void TForm600::reload()
{
    if (!m_logic.exists()) return;
    readSelections();
    try {
        if (m_logic.formatted())
            LoadGridData();
        else
            LoadPlainData();
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
}

// ---- plain ----

void TForm600::buildPlain()
{
    auto* page = new QWidget(FormPages);
    auto* v = new QVBoxLayout(page);
    PlainNavigator = new DataNavigator(page);
    PlainNavigator->setObjectName(QStringLiteral("PlainNavigator"));
    PlainGrid = new DataGrid(page);
    PlainGrid->setObjectName(QStringLiteral("PlainGrid"));
    // a navigator above the grid and one below it
    PlainNavigator2 = new DataNavigator(page);
    PlainNavigator2->setObjectName(QStringLiteral("PlainNavigator2"));
    v->addWidget(PlainNavigator);
    v->addWidget(PlainGrid, 1);
    v->addWidget(PlainNavigator2);
    FormPages->addTab(page, QStringLiteral("ورود اطلاعات آمار"));
    FormPages->tabBar()->hide();
    m_plain = new DataSet(m_a, this);
    m_plain->setUserId(m_s.UserId);
    // Runs before a row is written: it stamps the keys on the row, then checks it. Throwing Abort
    // stops the post; postPlainRow shows its message, if it has one.
    m_plain->beforePost = [this](DataSet& d) {
        // The row belongs to the year, period and breakdowns it was loaded under, even when a
        // list has just changed and the reload posts it first.
        m_logic.year = m_plainShown.year;
        m_logic.period = m_plainShown.period;
        m_logic.selected = m_plainShown.selected;
        if (!m_logic.selectionComplete()) throw Abort();
        for (int b : {ByField, ByBase, ByCourse, ByGroup})
            if (m_logic.listShown(b)) d.set(breakdownColumn(b), m_logic.selected.value(b));
        d.set(QStringLiteral("org_id"), m_logic.UnitId);
        d.set(QStringLiteral("year_id"), m_logic.year);
        d.set(QStringLiteral("statistic_id"), m_logic.period);
        d.set(QStringLiteral("form_id"), m_logic.FormId);
        if (d.isNull(QStringLiteral("id")))
            d.set(QStringLiteral("id"),
                  db::GetNextSeqId(m_a, QStringLiteral("ORGDETAIL"),
                                   QStringLiteral("b_org_details"), QStringLiteral("id")));
        // Column names are lowered because the logic keeps its field names in lower case and looks
        // them up by exact key. The copy is taken after the keys are set, so the checksums see the
        // values about to be stored.
        QHash<QString, QVariant> row;
        for (int i = 0; i < d.fieldCount(); ++i)
            row[d.field(i).name.toLower()] = d.value(d.field(i).name);
        if (const auto error = m_logic.checkPlainRow(row)) throw Abort(error->message);
    };
    // The form's rules refuse a row with their own messages, however the row is saved (the
    // navigators, a move in the grid, a change of the lists).
    m_plain->aroundWrite = [](DataSet&, const std::function<void()>& write) {
        try {
            write();
        } catch (const db::DbError& e) {
            const QString refusal = server::formRuleRefusal(e.text());
            // An empty text is taken to mean that no form rule was behind the error; it is then
            // rethrown unchanged and handled as an ordinary database error.
            if (refusal.isEmpty()) throw;
            throw Abort(refusal);
        }
    };
    PlainGrid->setDataSet(m_plain);
    PlainNavigator->setDataSet(m_plain);
    PlainNavigator2->setDataSet(m_plain);
}

// A row still in edit is posted before the rows are replaced. beforePost overwrites the logic's
// selection with the old one, so the new choice is kept in wanted and put back afterwards. Say a
// row was typed under year 5 and the list moved to 6: the row is stored under 5, then the rows of
// 6 are loaded. If the post is refused, the lists return to 5 and nothing is reloaded.
void TForm600::LoadPlainData()
{
    if (m_plain->isEditing()) {
        const PlainSelection wanted{m_logic.year, m_logic.period, m_logic.selected};
        if (!postPlainRow()) {
            // The refused row stays in edit with the user's values, under its own selection.
            showPlainSelection();
            return;
        }
        m_logic.year = wanted.year;
        m_logic.period = wanted.period;
        m_logic.selected = wanted.selected;
    }
    m_plainShown = {m_logic.year, m_logic.period, m_logic.selected};
    if (m_logic.year == 0 || m_logic.period == 0) {
        m_plain->close();
        return;
    }
    QVariantList params;
    const QString sql = m_logic.plainSql(&params);
    m_plain->close();
    m_plain->setSql(sql, params);
    m_plain->setUpdateTable(QStringLiteral("b_org_details"), {QStringLiteral("id")});
    m_plain->open();
    QHash<QString, const TFormField*> shown;
    for (const TFormField& f : m_logic.FormFields)
        shown.insert(f.FieldName, &f);
    for (int i = 0; i < m_plain->fieldCount(); ++i) {
        Field& f = m_plain->field(i);
        const TFormField* form = shown.value(f.name.toLower());
        // Keys and the columns the form does not hold are neither shown nor typed into.
        f.visible = form != nullptr;
        if (form) {
            f.title = form->FieldTitle;
            f.displayWidth = 120;
        }
    }
    PlainGrid->setDataSet(m_plain);
    // one band per group over its fields, in the form's order
    QList<QPair<QString, QStringList>> bands;
    for (const TFormField& f : m_logic.FormFields) {
        if (f.GroupName.trimmed().isEmpty()) continue;
        // Groups are matched by name wherever they occur, not just between neighbours: fields with
        // groups A, B, A give two bands, A over the first and third field and B over the second.
        auto band = std::find_if(bands.begin(), bands.end(),
                                 [&](const auto& b) { return b.first == f.GroupName; });
        if (band == bands.end())
            bands.append({f.GroupName, {f.FieldName}});
        else
            band->second << f.FieldName;
    }
    if (!bands.isEmpty()) PlainGrid->setColumnBands(bands);
}

bool TForm600::postPlainRow()
{
    try {
        m_plain->post();
        return true;
    } catch (const Abort& e) {
        if (!e.message().isEmpty()) ShowPersianMessage(e.message());
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
    }
    return false;
}

void TForm600::showPlainSelection()
{
    // Raised so that moving the lists back does not call reload, which would try to post the
    // refused row again.
    m_filling = true;
    Years->setCurrentIndex(Years->findData(m_plainShown.year));
    Statistics->setCurrentIndex(Statistics->findData(m_plainShown.period));
    for (int b : {ByField, ByBase, ByCourse, ByGroup})
        if (m_logic.listShown(b))
            list(b)->setCurrentIndex(list(b)->findData(m_plainShown.selected.value(b, -1)));
    m_filling = false;
    m_logic.year = m_plainShown.year;
    m_logic.period = m_plainShown.period;
    m_logic.selected = m_plainShown.selected;
}

// ---- formatted ----

void TForm600::buildFormatted()
{
    StringGrid = new QTableWidget(FormPages);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->horizontalHeader()->hide();
    StringGrid->verticalHeader()->hide();
    const int header = m_logic.headerRows();
    const int cols = int(m_logic.FormFields.size());
    StringGrid->setRowCount(header + int(m_logic.RowKeys.size()));
    StringGrid->setColumnCount(1 + cols);
    StringGrid->setColumnWidth(0, m_logic.RowAxis == ByField || m_logic.RowAxis == ByCourse ||
                                          m_logic.RowAxis == ByGroup
                                      ? 220
                                      : 120);
    auto fixed = [&](int r, int c, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(kFixedColour);
        item->setTextAlignment(Qt::AlignCenter);
        StringGrid->setItem(r, c, item);
    };
    for (int h = 0; h < header; ++h) {
        fixed(h, 0, QString());
        for (int c = 0; c < cols; ++c)
            fixed(h, gridCol(c), m_logic.columnHeaders(c).at(h));
        if (h == header - 1) continue;
        // equal neighbouring headings under one parent read as one merged cell
        int start = 0;
        // The loop runs one past the last column so that the final run is closed too. Comparing
        // the whole path down to level h, not just its own text, keeps equal groups under
        // different axis values apart. With axis values 1 and 2 over groups A, A, B each, row 0
        // merges columns 0 to 2 and 3 to 5, and row 1 merges 0 to 1 and 3 to 4.
        for (int c = 1; c <= cols; ++c) {
            if (c < cols && m_logic.columnHeaders(c).mid(0, h + 1) ==
                                m_logic.columnHeaders(start).mid(0, h + 1))
                continue;
            if (c - start > 1) StringGrid->setSpan(h, gridCol(start), 1, c - start);
            start = c;
        }
    }
    if (header > 1) StringGrid->setSpan(0, 0, header, 1);
    for (int r = 0; r < m_logic.RowHeadings.size(); ++r) {
        fixed(gridRow(r), 0, m_logic.RowHeadings[r]);
        // Every data cell gets an item here, even while empty, because LoadGridData, cellEdited
        // and saveClick use item() without testing for null.
        for (int c = 0; c < cols; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            if (!canEdit()) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            StringGrid->setItem(gridRow(r), gridCol(c), item);
        }
    }
    for (int c = 0; c < cols; ++c)
        StringGrid->setColumnWidth(gridCol(c), qMax(90, StringGrid->fontMetrics().horizontalAdvance(
                                                            m_logic.FormFields[c].FieldTitle) +
                                                            16));
    // Connected after the items are in place, as filling the grid above would otherwise reach
    // cellEdited.
    connect(StringGrid, &QTableWidget::cellChanged, this, &TForm600::cellEdited);
    FormPages->addTab(StringGrid, QStringLiteral("ويرايش فرمي آمار"));

    DbGrid = new DataGrid(FormPages);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    DbGrid->setReadOnly(true);
    m_view = new DataSet(m_a, this);
    FormPages->addTab(DbGrid, QStringLiteral("ويرايش پايگاه داده اي آمار"));
    // Connected after both tabs exist, since adding the first makes it current and would start a
    // reload in the middle of building.
    connect(FormPages, &QTabWidget::currentChanged, this, [this] { reload(); });
    BtnSave->setVisible(canEdit());
    BtnSave->setEnabled(false);
}

void TForm600::LoadGridData()
{
    // Runs before m_filling is raised, so a database error here cannot leave the flag set and the
    // lists without effect.
    m_logic.LoadGridData();
    m_filling = true;
    for (int r = 0; r < m_logic.cells.size(); ++r)
        for (int c = 0; c < m_logic.cells[r].size(); ++c)
            StringGrid->item(gridRow(r), gridCol(c))->setText(m_logic.cells[r][c]);
    m_filling = false;
    BtnSave->setEnabled(false);
    QVariantList params;
    // The second page shows the rows as stored. plainSql restricts just the breakdowns that have a
    // list, so rows for different axis values come back together and the axis columns are needed
    // to tell them apart.
    const QString sql = m_logic.plainSql(&params);
    m_view->close();
    m_view->setSql(sql, params);
    m_view->open();
    QSet<QString> shown;
    for (const TFormField& f : m_logic.FormFields)
        shown.insert(f.FieldName);
    for (int i = 0; i < m_view->fieldCount(); ++i) {
        Field& f = m_view->field(i);
        const QString name = f.name.toLower();
        bool axis = false;
        // the breakdowns' own labels, as their lists have them
        const QPair<int, const char16_t*> labels[] = {
            {ByField, u"رشته"}, {ByBase, u"پايه"}, {ByCourse, u"درس"}, {ByGroup, u"گروه"}};
        for (const auto& [b, label] : labels)
            if (m_logic.uses(b) && !m_logic.listShown(b) && breakdownColumn(b) == name) {
                axis = true;
                f.title = QString::fromUtf16(label);
            }
        f.visible = shown.contains(name) || axis;
        for (const TFormField& t : m_logic.FormFields)
            if (t.FieldName == name) f.title = (t.GroupName + u' ' + t.FieldTitle).trimmed();
    }
    DbGrid->setDataSet(m_view);
}

// Fires for code as well as for typing, hence the m_filling test; heading cells are ignored. Text
// that is no whole number is reported but stays in the cell, and saveClick refuses it later.
void TForm600::cellEdited(int row, int col)
{
    if (m_filling || row < m_logic.headerRows() || col < 1) return;
    BtnSave->setEnabled(canEdit());
    const QString text = StringGrid->item(row, col)->text();
    if (!text.trimmed().isEmpty() && !Form600Logic::cellNumber(text))
        ShowPersianMessage(QStringLiteral("يک عدد وارد کنيد "));
}

// The order of the checks matters: numbers come first, because the checksum check counts
// unreadable text as 0 and saving expects each filled cell to parse. The mandatory check follows
// and writing comes last. A refusal leaves the grid and the save button as they are, so the user
// can correct the entry and try again.
void TForm600::saveClick()
{
    if (!canEdit() || !StringGrid) return;
    for (int r = 0; r < m_logic.cells.size(); ++r)
        for (int c = 0; c < m_logic.cells[r].size(); ++c)
            m_logic.cells[r][c] = StringGrid->item(gridRow(r), gridCol(c))->text();
    auto refuse = [this](const EntryError& e) {
        // The logic counts data cells, the grid counts headings too: with three heading rows, an
        // error at row 1, column 2 selects grid cell 4, 3. A negative row marks an error tied to
        // no cell.
        if (e.row >= 0) StringGrid->setCurrentCell(gridRow(e.row), gridCol(e.col));
        ShowPersianMessage(e.message);
    };
    if (const auto e = m_logic.checkNumbers()) return refuse(*e);
    if (const auto e = m_logic.CheckGridChecksums()) return refuse(*e);
    readSelections();
    if (!m_logic.selectionComplete()) return;
    if (const auto e = m_logic.checkMandatory()) return refuse(*e);
    try {
        m_logic.save();
    } catch (const db::DbError& e) {
        // the rules of the form refused a row: their own messages say why, and nothing else
        const QString refusal = server::formRuleRefusal(e.text());
        if (refusal.isEmpty())
            FormatDbError(m_a, e.text());
        else
            ShowPersianMessage(refusal);
        return;
    }
    BtnSave->setEnabled(false);
}

} // namespace orgs
