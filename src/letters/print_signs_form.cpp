/*
 * Lists the confirmed letters that carry a number and a date, and turns the ticked ones into
 * sheets for the base window to preview. The constructor just lays out controls; the list stays
 * closed until OpenPrintList joins the fixed select with the filter's condition and opens it.
 * After that the code box narrows the open rows without a new query, and a click on a column title
 * sets the sort. readSheets passes that sort and the line count on when the base class prints.
 */
#include "letters/print_signs_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "core/shown_columns.h"
#include "db/connection.h"
#include "letters/letter_print.h"
#include "widgets/data_grid.h"
#include "widgets/form_helpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iterator>

namespace letters
{

namespace
{

// The two placeholders take the year and then the region. The text ends inside the WHERE clause,
// so a caller may append " AND ..." with further parameters after those two. Left joins keep a
// letter whose person, unit or post row is missing, and COALESCE keeps the joined names from
// turning null: unit 12 without a b_orgs row reads "12-".
QString listSql()
{
    return QStringLiteral(
        "SELECT h.personnel_id, "
        "COALESCE(p.f_fam, '') || ' ' || COALESCE(p.f_nam, '') AS personnel_name, "
        "op.name AS post_name, g.name AS maintrain_group_name, "
        "COALESCE(CAST(h.mainorg_id AS VARCHAR(20)), '') || '-' || COALESCE(o.name, '') "
        "AS mainorg_name, h.letterno, h.letterdate, "
        "h.state_id, h.id, h.year_id, h.region_id, h.status_id, h.hours, h.mainorg_id, "
        "h.maintrain_field_id, h.maintrain_type_id, h.maintrain_group_id, h.post_id, "
        "h.post_date, h.lastchangedate, h.lastuser, h.isconfirmed, "
        "f.name AS maintrain_field_name, p.f_nam, p.f_fam "
        "FROM b_significations_head h "
        "LEFT JOIN b_orgs o ON o.id = h.mainorg_id "
        "LEFT JOIN al_train_fields f ON f.id = h.maintrain_field_id "
        "LEFT JOIN al_train_groups g ON g.id = h.maintrain_group_id "
        "LEFT JOIN al_organ_posts op ON op.id = h.post_id "
        "LEFT JOIN p_master_1 p ON p.f_cod = h.personnel_id "
        "WHERE h.isconfirmed = 1 AND COALESCE(h.letterno, '') <> '' "
        "AND h.letterdate IS NOT NULL AND h.year_id = ? AND h.region_id = ?");
}

} // namespace

TFrmPrintSigns::TFrmPrintSigns(db::Connection& a, const foundation::Session& session,
                               QWidget* parent)
    : PrintSignsWindow(a, session, parent)
{
    setObjectName(QStringLiteral("FrmPrintSigns"));
    setWindowTitle(QStringLiteral("چاپ  ابلاغها"));

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("CmbYear"));
    // Both boxes are disabled because they show the session's year and region; the query binds the
    // session's ids, not what the boxes hold.
    m_year->setEnabled(false);
    m_region = new QComboBox(this);
    m_region->setObjectName(QStringLiteral("CmbRegion"));
    m_region->setEnabled(false);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("EdtPersonnelCode"));
    m_code->setLayoutDirection(Qt::LeftToRight);
    m_lines = new QSpinBox(this);
    m_lines->setObjectName(QStringLiteral("SpnLineCount"));
    // The count is read when sheets are made, so changing it needs no reload of the list.
    m_lines->setRange(1, 15);
    m_lines->setValue(5);
    top->addWidget(new QLabel(QStringLiteral("سال تحصيلي:"), this));
    top->addWidget(m_year);
    top->addWidget(new QLabel(QStringLiteral("منطقه:"), this));
    top->addWidget(m_region);
    top->addSpacing(12);
    top->addWidget(m_selectAll);
    top->addWidget(m_clear);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("كد پرسنلي"), this));
    top->addWidget(m_code);
    top->addWidget(new QLabel(QStringLiteral("تعداد سطر ابلاغ"), this));
    top->addWidget(m_lines);
    top->addStretch();
    top->addWidget(m_print);
    main->addLayout(top);
    main->addWidget(m_grid, 1);
    // the keyboard goes through the boxes in the order they stand
    QWidget* order[] = {m_year, m_region, m_selectAll, m_clear, m_code, m_lines, m_print, m_grid};
    for (int i = 1; i < int(std::size(order)); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_code, &QLineEdit::textChanged, this, &TFrmPrintSigns::filterByCode);
    // a click on a title sorts the list by it, a second click the other way round
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A title can be clicked before the list is open, and the section number serves directly
        // as the field index, so both are checked first.
        if (!m_list->isActive() || column < 0 || column >= m_list->fieldCount()) return;
        const QString field = m_list->field(column).name;
        // True just when the list already runs upwards by this field: clicks on one title give
        // ascending, descending, then ascending again.
        const bool again =
            m_list->sortField() == field && m_list->sortOrder() == Qt::AscendingOrder;
        m_grid->guarded(
            [&] { m_list->setSort(field, again ? Qt::DescendingOrder : Qt::AscendingOrder); });
    });
}

// Can be called again on an open window: the boxes are refilled, the list is reopened and the
// typed code is applied anew.
void TFrmPrintSigns::OpenPrintList(const SqlCondition& condition)
{
    m_year->clear();
    m_year->addItem(m_session.YearName.isEmpty() ? QString::number(m_session.YearId)
                                                 : m_session.YearName);
    m_region->clear();
    m_region->addItem(m_session.RegionName.isEmpty() ? QString::number(m_session.RegionId)
                                                     : m_session.RegionName);
    QString sql = listSql();
    // The order follows the placeholders in listSql; the condition's own values come after them,
    // as its text does.
    QVariantList params{m_session.YearId, m_session.RegionId};
    const QString extra = condition.sql.trimmed();
    // A blank condition or the bare always-true one restricts nothing, so it is left off together
    // with its parameters.
    if (!extra.isEmpty() && extra != QLatin1String("((1=1))")) {
        sql += QStringLiteral(" AND ") + extra;
        params += condition.params;
    }
    // The grid lets go of the set while it is closed and given a new query, and gets it back once
    // the work is done.
    m_grid->setDataSet(nullptr);
    m_grid->guarded([&] {
        m_list->close();
        m_list->setSql(sql, params);
        for (const char* date : {"letterdate", "post_date", "lastchangedate"})
            m_list->setFieldKind(QLatin1String(date), FieldKind::DateTime);
        m_list->open();
        // The id is not among these columns, but printing identifies ticked rows by it, so it must
        // stay in the select.
        showOnlyColumns(*m_list, shownColumns({{"personnel_id", u"کد پرسنلي"},
                                               {"personnel_name", u"نام پرسنل"},
                                               {"post_name", u"پست اصلي"},
                                               {"maintrain_group_name", u"گروه تدريس اصلي"},
                                               {"mainorg_name", u"واحد اصلي"},
                                               {"letterno", u"شماره نامه"},
                                               {"letterdate", u"تاريخ نامه"}}));
    });
    m_grid->setDataSet(m_list.get());
    // Reopening does not change the box's text, so textChanged will not fire and the filter has to
    // be applied here.
    filterByCode(m_code->text());
}

// Matches the code anywhere in the personnel number: "12" keeps both 1290 and 31245.
void TFrmPrintSigns::filterByCode(const QString& text)
{
    if (!m_list->isActive()) return;
    const QString code = text.trimmed();
    m_grid->guarded([&] {
        // Switching the filter off first means a blank code shows the full list, and a new test is
        // put in place before filtering resumes.
        m_list->setFiltered(false);
        if (code.isEmpty()) return;
        // The code is captured by value because the test outlives this call.
        m_list->filterRecord = [code](const Record& r) {
            return r.value(QStringLiteral("personnel_id")).toString().contains(code);
        };
        m_list->setFiltered(true);
    });
}

QList<LetterSheet> TFrmPrintSigns::readSheets(const QList<qint64>& ids)
{
    return confirmedLetterSheets(m_a, m_session, ids, m_lines->value(), m_list->sortField(),
                                 m_list->sortOrder() == Qt::DescendingOrder);
}

} // namespace letters
