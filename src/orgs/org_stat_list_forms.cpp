/*
 * Builds the dialogs that list unit statistics in a read-only grid over one DataSet and export the
 * visible columns to a workbook. The base class lays out the grid, the buttons and an area at the
 * top that subclasses may fill, with year and statistic pickers among other things. A subclass
 * gives the list its SQL or a row source, opens it and then names the columns to show. In the
 * windows with pickers, a changed choice calls refresh, which closes the list and reads it again.
 */
#include "orgs/org_stat_list_forms.h"

#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/parameters.h"
#include "orgs/org_stat_lists.h"
#include "platform/config_paths.h"
#include "platform/xlsx_writer.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"
#include "widgets/small_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orgs
{

// The window keeps references to the connection and the session, so both must outlive it.
StatListWindow::StatListWindow(db::Connection& a, const foundation::Session& s,
                               const QString& caption, QWidget* parent)
    : QDialog(parent), m_a(a), m_s(s), m_list(new DataSet(a, this))
{
    setWindowTitle(caption);
    setLayoutDirection(Qt::RightToLeft);
    // Closing destroys the window, so it has to be created with new, and pointers to it are
    // invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 560);
    auto* v = new QVBoxLayout(this);
    // Stays empty here. It holds the place above the grid for the rows that subclasses add once
    // this constructor has run.
    m_top = new QVBoxLayout;
    v->addLayout(m_top);
    Grid = new DataGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setReadOnly(true);
    // the units' names take the width the other columns leave
    Grid->setFillField(QStringLiteral("org_name"));
    v->addWidget(Grid, 1);
    auto* bottom = new QHBoxLayout;
    BtnExcel = new QPushButton(QStringLiteral("Excel"), this);
    BtnExcel->setObjectName(QStringLiteral("BtnExcel"));
    BtnExit = new QPushButton(QStringLiteral("خروج"), this);
    BtnExit->setObjectName(QStringLiteral("BtnExit"));
    bottom->addWidget(BtnExcel);
    bottom->addStretch();
    bottom->addWidget(BtnExit);
    v->addLayout(bottom);
    connect(BtnExit, &QPushButton::clicked, this, &QDialog::close);
    // m_excelName is read at the click, not now, because subclasses set it in their own
    // constructors, which run after this one.
    connect(BtnExcel, &QPushButton::clicked, this, [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("انتقال به اکسل"),
                                                    platform::dialogStartPath(m_excelName),
                                                    QStringLiteral("Excel (*.xlsx)"));
        if (path.isEmpty()) return;
        // The ending is compared without regard to case: "a.XLSX" stays as it is, "a" becomes
        // "a.xlsx" and "a.xls" becomes "a.xls.xlsx".
        if (!path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
            path += QStringLiteral(".xlsx");
        exportXlsx(path);
    });
}

// Each item shows the name and carries the id as its data, which the reports read through
// currentData. Years and Statistics stay null in a window that doesn't call this. Subclasses
// connect to the combos after the call, so choosing the current year here starts no refresh.
void StatListWindow::addPickers(QLayout* row)
{
    Years = new QComboBox(this);
    Years->setObjectName(QStringLiteral("Years"));
    Statistics = new QComboBox(this);
    Statistics->setObjectName(QStringLiteral("Statistics"));
    try {
        for (const auto& [combo, sql] :
             {std::pair{Years,
                        QStringLiteral("SELECT id, name FROM al_education_years ORDER BY id")},
              std::pair{Statistics,
                        QStringLiteral("SELECT id, name FROM b_statistic_types ORDER BY id")}}) {
            const db::Rows rows = m_a.query(sql);
            for (int i = 0; i < rows.size(); ++i)
                combo->addItem(rows.value(i, 1).toString(), rows.value(i, 0));
            // QComboBox selects the first item added to an empty box by itself; -1 undoes that, so
            // nothing counts as chosen yet.
            combo->setCurrentIndex(-1);
        }
        const int year = db::ParameterValue(m_a, QStringLiteral("THISYEAR")).toInt();
        // findData gives -1 for a year that is not in the list, which leaves the combo without a
        // choice.
        if (year > 0) Years->setCurrentIndex(Years->findData(year));
    } catch (const db::DbError& e) {
        // The window is still built after a failed read, with whatever was filled before the
        // error; the labels and combos below are added either way.
        FormatDbError(m_a, e.text());
    }
    row->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    row->addWidget(Years);
    row->addWidget(new QLabel(QStringLiteral("نوع آمار:"), this));
    row->addWidget(Statistics);
}

// Takes pairs of field name and title. exportXlsx goes by the fields' visible flag, so the choice
// made here also decides the columns of the workbook.
void StatListWindow::showColumns(const QList<QPair<const char*, const char*>>& columns)
{
    showOnlyColumns(*m_list, shownColumns(columns));
    Grid->setDataSet(m_list);
}

// On false the error has already been handed to FormatDbError, so callers just return. Exceptions
// other than DbError pass through.
bool StatListWindow::openList()
{
    try {
        m_list->open();
        return true;
    } catch (const db::DbError& e) {
        FormatDbError(m_a, e.text());
        return false;
    }
}

// The indexes of the visible fields are collected once and used for the titles and for each row,
// so that cells and titles line up. With fields 0 to 3 and field 1 hidden, shown is 0, 2, 3 and
// each row has three cells.
bool StatListWindow::exportXlsx(const QString& path)
{
    platform::XlsxTable table;
    QList<int> shown;
    for (int i = 0; i < m_list->fieldCount(); ++i)
        if (m_list->field(i).visible) {
            shown << i;
            table.titles << m_list->field(i).title;
        }
    // A list that is not open is still exported, but without rows.
    if (m_list->isActive())
        for (int r = 0; r < m_list->recordCount(); ++r) {
            QVariantList row;
            for (int i : shown)
                row << m_list->value(r, i);
            table.rows << row;
        }
    try {
        platform::writeXlsx(path, table);
        return true;
    } catch (const platform::XlsxError& e) {
        ShowMessageWithDetails(QStringLiteral("خطا در ايجاد فايل اکسل"), e.text());
        return false;
    }
}

TFrmListOrgHasDetails::TFrmListOrgHasDetails(db::Connection& a, const foundation::Session& s,
                                             QWidget* parent)
    : StatListWindow(a, s, QStringLiteral("ليست واحدهاي داراي اطلاعات آماري"), parent)
{
    setObjectName(QStringLiteral("FrmListOrgHasDetails"));
    m_excelName = QStringLiteral("OrgHasDetails.xlsx");
    auto* row = new QHBoxLayout;
    addPickers(row);
    PerForm = new QCheckBox(QStringLiteral("به تفكيك فرمهاي آماري"), this);
    PerForm->setObjectName(QStringLiteral("PerForm"));
    auto* refreshButton = new QPushButton(QStringLiteral("به روزآوري گزارش"), this);
    row->addWidget(PerForm);
    row->addWidget(refreshButton);
    row->addStretch();
    m_top->addLayout(row);
    // The button and each change of choice run the same refresh. The constructor doesn't call it,
    // so no rows are read until the first of these signals.
    connect(refreshButton, &QPushButton::clicked, this, &TFrmListOrgHasDetails::refresh);
    connect(PerForm, &QCheckBox::toggled, this, &TFrmListOrgHasDetails::refresh);
    connect(Years, &QComboBox::currentIndexChanged, this, &TFrmListOrgHasDetails::refresh);
    connect(Statistics, &QComboBox::currentIndexChanged, this, &TFrmListOrgHasDetails::refresh);
}

void TFrmListOrgHasDetails::refresh()
{
    m_list->close();
    // Without both choices there is nothing to ask for. The grid gets the closed list, so rows of
    // an earlier choice don't stay on screen.
    if (Years->currentIndex() < 0 || Statistics->currentIndex() < 0) {
        Grid->setDataSet(m_list);
        return;
    }
    QVariantList params;
    // Read once, so that the SQL and the columns below agree. Without the split by form the query
    // returns a constant '0' for form name and code, and those two columns are left out.
    const bool perForm = PerForm->isChecked();
    m_list->setSql(orgsWithDetailsSql(m_s, Years->currentData().toInt(),
                                      Statistics->currentData().toInt(), perForm, &params),
                   params);
    if (!openList()) return;
    QList<QPair<const char*, const char*>> columns{
        {"org_id", "كد واحد"}, {"org_name", "نام واحد"}, {"reccount", "تعداد اقلام"}};
    if (perForm)
        columns << qMakePair("form_code", "كد فرم") << qMakePair("form_name", "عنوان فرم آماري");
    showColumns(columns);
}

// Runs its query once, while the window is built. It needs no pickers, because the query takes the
// year and the statistic from al_parameters.
TFrmListOrgNotHasDetails::TFrmListOrgNotHasDetails(db::Connection& a, const foundation::Session& s,
                                                   QWidget* parent)
    : StatListWindow(a, s, QStringLiteral("ليست واحدهاي بدون اطلاعات آماري"), parent)
{
    setObjectName(QStringLiteral("FrmListOrgNotHasDetails"));
    m_excelName = QStringLiteral("OrgNotHasDetails.xlsx");
    QVariantList params;
    m_list->setSql(orgsWithoutDetailsSql(s, &params), params);
    if (!openList()) return;
    showColumns({{"id", "كد واحد"},
                 {"org_name", "نام واحد"},
                 {"section_name", "دوره تحصيلي"},
                 {"phone", "تلفن"}});
}

TFrmRepOrgStatistic::TFrmRepOrgStatistic(db::Connection& a, const foundation::Session& s,
                                         QWidget* parent)
    : StatListWindow(a, s, QStringLiteral("گزارش آماري واحدهاي سازماني"), parent)
{
    setObjectName(QStringLiteral("FrmRepOrgStatistic"));
    m_excelName = QStringLiteral("BalanceRep.xlsx");
    auto* row = new QHBoxLayout;
    addPickers(row);
    // addPickers preselects a year but no statistic, so the session's statistic is chosen here.
    // This comes before the connects below and so starts no extra refresh.
    if (Statistics->currentIndex() < 0)
        Statistics->setCurrentIndex(Statistics->findData(s.StatisticId));
    auto* refreshButton = new QPushButton(QStringLiteral("به روزآوري گزارش"), this);
    row->addWidget(refreshButton);
    row->addStretch();
    m_top->addLayout(row);
    Totals = new QLabel(this);
    Totals->setObjectName(QStringLiteral("Totals"));
    // layout() is the vertical layout made by the base class, so the totals land below its button
    // row.
    layout()->addWidget(Totals);
    // The rows come from a procedure call instead of SQL text. The source reads the pickers
    // whenever it runs, so refresh has no parameters to set and only closes and opens the list.
    m_list->setRowSource([this] {
        return m_a
            .call(QStringLiteral("ListStudentClassCount"),
                  {{QStringLiteral("@region_id"), m_s.RegionId},
                   {QStringLiteral("@year_id"), Years->currentData()},
                   {QStringLiteral("@statistic_id"), Statistics->currentData()}})
            .rows();
    });
    connect(refreshButton, &QPushButton::clicked, this, &TFrmRepOrgStatistic::refresh);
    connect(Years, &QComboBox::currentIndexChanged, this, &TFrmRepOrgStatistic::refresh);
    connect(Statistics, &QComboBox::currentIndexChanged, this, &TFrmRepOrgStatistic::refresh);
    refresh();
}

void TFrmRepOrgStatistic::refresh()
{
    m_list->close();
    // Unlike openList, this catches any std::exception, not DbError alone.
    try {
        m_list->open();
    } catch (const std::exception& e) {
        // shown in the window itself: not every desktop has a tray
        ShowMessageWithDetails(QStringLiteral("اجراي پرس و جوي آمار واحدهاي سازماني"),
                               QString::fromUtf8(e.what()));
        return;
    }
    // Sorting by section puts the units of one section next to each other.
    m_list->setSort(QStringLiteral("section_id"));
    showColumns({{"org_id", "كد واحد"},
                 {"org_name", "نام واحد"},
                 {"section_id", "کد دوره تحصيلي"},
                 {"section_name", "دوره تحصيلي"},
                 {"sex_name", "جنسيت"},
                 {"shift_id", "نوبت"},
                 {"studentCount", "تعداد دانشاموز"},
                 {"classCount", "تعداد كلاس"},
                 {"StaffCount", "تعداد پرسنل"}});
    // The sums run over the rows of the list, and a null count adds 0: rows with 20, null and 15
    // students give 35.
    qint64 students = 0, classes = 0, staff = 0;
    for (int r = 0; r < m_list->recordCount(); ++r) {
        students +=
            m_list->value(r, m_list->fieldIndex(QStringLiteral("studentCount"))).toLongLong();
        classes += m_list->value(r, m_list->fieldIndex(QStringLiteral("classCount"))).toLongLong();
        staff += m_list->value(r, m_list->fieldIndex(QStringLiteral("StaffCount"))).toLongLong();
    }
    Totals->setText(QStringLiteral("جمع دانش آموزان: %1    جمع كلاسها: %2    جمع پرسنل: %3")
                        .arg(students)
                        .arg(classes)
                        .arg(staff));
}

} // namespace orgs
