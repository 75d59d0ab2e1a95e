/*
 * Lists the letters of the year after the session's for the session's region and makes sheets of
 * the ticked ones. The constructor leaves the year and region labels empty; OpenNextYearPrintList
 * fills them and opens the list. Ticking, the check for an empty choice and the preview come from
 * the base class, which calls back into readSheets.
 */
#include "letters/print_signs_next_year_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "letters/letter_print.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/form_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace letters
{

TFrmPrintSignsNextYear::TFrmPrintSignsNextYear(db::Connection& a,
                                               const foundation::Session& session, QWidget* parent)
    : PrintSignsWindow(a, session, parent)
{
    setObjectName(QStringLiteral("FrmPrintSignsNextYear"));
    setWindowTitle(QStringLiteral("چاپ  ابلاغهاي ساماندهي سال بعد"));

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_year = new QLabel(this);
    m_year->setObjectName(QStringLiteral("LblYear"));
    m_region = new QLabel(this);
    m_region->setObjectName(QStringLiteral("LblRegion"));
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    top->addWidget(m_year);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(m_region);
    top->addSpacing(12);
    top->addWidget(m_selectAll);
    top->addWidget(m_clear);
    top->addStretch();
    top->addWidget(m_print);
    main->addLayout(top);
    main->addWidget(m_grid, 1);
}

void TFrmPrintSignsNextYear::OpenNextYearPrintList(const SqlCondition& condition)
{
    // The next year is found by adding one to the id, so a session on year 5 lists year 6. The
    // name lookup and the letter query both use it.
    const int nextYear = m_session.YearId + 1;
    m_grid->setDataSet(nullptr);
    // The year name and the list are read under one guard, so an exception from the name lookup
    // also skips the list query.
    dataprompts::runGuarded(this, m_a, [&] {
        m_year->setText(
            m_a.scalar(QStringLiteral("SELECT name FROM al_education_years WHERE id = ?"),
                       {nextYear})
                .toString());
        m_region->setText(m_session.RegionName);
        // The inner join leaves out letters whose person has no p_master_1 row. An added condition
        // has to use the aliases v and p, the two this query defines.
        QString sql = QStringLiteral(
            "SELECT v.personnel_id, p.f_fam AS personnel_lastname, p.f_nam AS personnel_name, "
            "p.f_fat AS personnel_fathername, v.mainorg_name, v.id, v.year_id, v.region_id, "
            "v.letterno, v.hours, v.isconfirmed FROM b_significations_head_v v "
            "INNER JOIN p_master_1 p ON p.f_cod = v.personnel_id "
            "WHERE v.year_id = ? AND v.region_id = ?");
        // Year, then region, then the condition's values, in the order their placeholders appear
        // in the text.
        QVariantList params{nextYear, m_session.RegionId};
        const QString extra = condition.sql.trimmed();
        if (!extra.isEmpty()) {
            sql += QStringLiteral(" AND ") + extra;
            params += condition.params;
        }
        // Added last because SQL wants ORDER BY after the whole WHERE clause. The id settles the
        // order of letters whose names are equal, such as two letters of one person.
        sql += QStringLiteral(" ORDER BY p.f_fam, p.f_nam, v.id");
        m_list->close();
        m_list->setSql(sql, params);
        m_list->open();
        // The id stays out of the shown columns but must remain in the select, since ticked rows
        // are read by it.
        showOnlyColumns(*m_list, shownColumns({{"personnel_id", u"کد پرسنلي"},
                                               {"personnel_lastname", u"نام خانوادگي"},
                                               {"personnel_name", u"نام"},
                                               {"personnel_fathername", u"نام پدر"},
                                               {"mainorg_name", u"واحد سازماني اصلي"}}));
    });
    m_grid->setDataSet(m_list.get());
}

QList<LetterSheet> TFrmPrintSignsNextYear::readSheets(const QList<qint64>& ids)
{
    return nextYearLetterSheets(m_a, m_session, ids);
}

} // namespace letters
