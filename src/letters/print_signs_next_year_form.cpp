#include "letters/print_signs_next_year_form.h"

#include "core/data_set.h"
#include "core/data_set_model.h"
#include "core/session.h"
#include "db/connection.h"
#include "letters/letter_print.h"
#include "letters/letter_sheet_painter.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"
#include "widgets/persian_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace letters
{

TFrmPrintSignsNextYear::TFrmPrintSignsNextYear(db::Connection& a,
                                               const foundation::Session& session, QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_list(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("FrmPrintSignsNextYear"));
    setWindowTitle(QStringLiteral("چاپ  ابلاغهاي ساماندهي سال بعد"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);
    m_list->setReadOnly(true);

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_year = new QLabel(this);
    m_year->setObjectName(QStringLiteral("LblYear"));
    m_region = new QLabel(this);
    m_region->setObjectName(QStringLiteral("LblRegion"));
    auto* all = new QPushButton(QStringLiteral("انتخاب همه"), this);
    all->setObjectName(QStringLiteral("BtnSelectAll"));
    auto* none = new QPushButton(QStringLiteral("لغو انتخاب ها"), this);
    none->setObjectName(QStringLiteral("BtnClearSelection"));
    auto* print = new QPushButton(QStringLiteral("چاپ ابلاغهاي انتخاب شده"), this);
    print->setObjectName(QStringLiteral("BtnPrint"));
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    top->addWidget(m_year);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(m_region);
    top->addSpacing(12);
    top->addWidget(all);
    top->addWidget(none);
    top->addStretch();
    top->addWidget(print);
    main->addLayout(top);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrdSigns"));
    m_grid->setReadOnly(true);
    m_grid->setMultiSelect(true);
    main->addWidget(m_grid, 1);

    connect(all, &QPushButton::clicked, this, &TFrmPrintSignsNextYear::selectAll);
    connect(none, &QPushButton::clicked, this, &TFrmPrintSignsNextYear::clearSelection);
    connect(print, &QPushButton::clicked, this, &TFrmPrintSignsNextYear::printSelected);
}

TFrmPrintSignsNextYear::~TFrmPrintSignsNextYear()
{
    m_grid->setDataSet(nullptr);
}

void TFrmPrintSignsNextYear::OpenNextYearPrintList(const SqlCondition& condition)
{
    const int nextYear = m_session.YearId + 1;
    m_grid->setDataSet(nullptr);
    dataprompts::runGuarded(this, m_a, [&] {
        m_year->setText(
            m_a.scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = ?"),
                       {nextYear})
                .toString());
        m_region->setText(m_session.RegionName);
        QString sql = QStringLiteral(
            "SELECT v.personnel_id, p.f_fam AS personnel_lastname, p.f_nam AS personnel_name, "
            "p.f_fat AS personnel_fathername, v.mainorg_name, v.id, v.year_id, v.region_id, "
            "v.letterno, v.hours, v.isconfirmed FROM b_significations_head_v v "
            "INNER JOIN p_master_1 p ON p.f_cod = v.personnel_id "
            "WHERE v.year_id = ? AND v.region_id = ?");
        QVariantList params{nextYear, m_session.RegionId};
        const QString extra = condition.sql.trimmed();
        if (!extra.isEmpty()) {
            sql += QStringLiteral(" AND ") + extra;
            params += condition.params;
        }
        sql += QStringLiteral(" ORDER BY p.f_fam, p.f_nam, v.id");
        m_list->close();
        m_list->setSql(sql, params);
        m_list->open();
        showOnlyFields(*m_list, fieldTitles({{"personnel_id", u"کد پرسنلي"},
                                             {"personnel_lastname", u"نام خانوادگي"},
                                             {"personnel_name", u"نام"},
                                             {"personnel_fathername", u"نام پدر"},
                                             {"mainorg_name", u"واحد سازماني اصلي"}}));
    });
    m_grid->setDataSet(m_list.get());
}

void TFrmPrintSignsNextYear::selectAll()
{
    tickAllRows(m_grid);
}

void TFrmPrintSignsNextYear::clearSelection()
{
    if (DataSetModel* model = m_grid->dataModel()) model->clearChecked();
}

void TFrmPrintSignsNextYear::printSelected()
{
    const QList<qint64> ids = tickedValues(m_grid, QStringLiteral("id"));
    if (ids.isEmpty()) {
        ShowPersianMessage(QStringLiteral("ابتدا يک يا چند پرسنل را انتخاب کنيد"));
        return;
    }
    QList<LetterSheet> sheets;
    if (!dataprompts::runGuarded(this, m_a,
                                 [&] { sheets = nextYearLetterSheets(m_a, m_session, ids); }))
        return;
    m_lastSheets = sheets;
    if (sheets.isEmpty()) {
        ShowPersianMessage(QStringLiteral("ابلاغي براي چاپ يافت نشد"));
        return;
    }
    previewLetterSheets(this, sheets, windowTitle());
}

} // namespace letters
