/*
 * Lists the personnel that a stored procedure reports as having no letter for the payroll month,
 * in a read-only grid with a count below it. The constructor only builds the widgets and attaches
 * the set; the reading is done by openList. That method gets the reference day from
 * payrollReferenceDay, stops when it is refused, and otherwise passes the day with the session's
 * year and region to the procedure through the set's row source.
 */
#include "letters/non_sign_personnel_form.h"

#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "server/need/row_need.h"
#include "widgets/data_grid.h"
#include "widgets/data_prompts.h"
#include "widgets/persian_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace letters
{

// The checks run in order and the first failure returns, so a result carries either a valid day or
// a refusal text, not both. Nothing is caught here; openList calls it inside runGuarded.
PayrollDay payrollReferenceDay(db::Connection& a)
{
    // Tests only that a row of that name exists; a stored value that gives no valid date is caught
    // by the date check below.
    const auto has = [&](const char* name) {
        return !a.query(QStringLiteral("SELECT 1 FROM al_parameters WHERE paramname = ?"),
                        {QLatin1String(name)})
                    .isEmpty();
    };
    if (!has("PAYROLLYEAR"))
        return {{},
                QStringLiteral("سال جاري مشخص نشده است . لطفا از منوي مديريت ، آيتم پارامترهاي "
                               "سيستمي اقدام نماييد")};
    if (!has("PAYROLLMONTH"))
        return {{},
                QStringLiteral("ماه جاري تنظيم نشده است . از منوي مديريت ، آيتم پارامترهاي "
                               "سيستمي اقدام نماييد")};
    const QDate day = server::payrollMonthStart(a);
    if (!day.isValid())
        return {{},
                QStringLiteral("سال و ماه جاري حقوق معتبر نيست . از منوي مديريت ، آيتم "
                               "پارامترهاي سيستمي اقدام نماييد")};
    return {day, {}};
}

TfrmNonSignPersonnel::TfrmNonSignPersonnel(db::Connection& a, const foundation::Session& session,
                                           QWidget* parent)
    : QWidget(parent), m_a(a), m_session(session), m_list(std::make_unique<DataSet>(a))
{
    setObjectName(QStringLiteral("frmNonSignPersonnel"));
    setWindowTitle(QStringLiteral("گزارش افرادي که ابلاغ ندارند"));
    setLayoutDirection(Qt::RightToLeft);
    // Closing deletes the form, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    m_list->setReadOnly(true);

    auto* main = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("پرسنل زير داراي وضعيت استخدامي هستد که بايد حتما ابلاغ داشته باشند "
                       "وابلاغ ماه جاري ندارند و فرم يک حقوق آنها ايجاد نخواهد شد"),
        this);
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
    main->addWidget(heading);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("GrdPersonnel"));
    m_grid->setReadOnly(true);
    main->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("LblCount"));
    auto* exit = new QPushButton(QStringLiteral("خروج"), this);
    exit->setObjectName(QStringLiteral("BtnExit"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(m_count);
    bottom->addStretch();
    bottom->addWidget(exit);
    main->addLayout(bottom);
    m_grid->setDataSet(m_list.get());
}

TfrmNonSignPersonnel::~TfrmNonSignPersonnel()
{
    // The members are destroyed before QWidget deletes its children, so the grid would outlive
    // m_list; it lets go of the set first.
    m_grid->setDataSet(nullptr);
}

void TfrmNonSignPersonnel::openList()
{
    PayrollDay payroll;
    if (!dataprompts::runGuarded(this, m_a, [&] { payroll = payrollReferenceDay(m_a); })) return;
    if (!payroll.refusal.isEmpty()) {
        ShowPersianMessage(payroll.refusal);
        return;
    }
    // Reached only with a valid day: after a refusal or a failed read, the earlier day and list
    // stay as they were.
    m_day = payroll.day;
    dataprompts::runGuarded(this, m_a, [&] {
        m_list->close();
        // The row source is stored in the set and can run after this call returns, so it holds its
        // own copies of day, region and year.
        const QDate day = m_day;
        const int region = m_session.RegionId, year = m_session.YearId;
        m_list->setRowSource([this, day, region, year] {
            return m_a
                .call(QStringLiteral("b_get_nonSign_personnel"),
                      {{QStringLiteral("@date"), day},
                       {QStringLiteral("@year_id"), year},
                       {QStringLiteral("@region_id"), region}})
                .rows();
        });
        m_list->open();
        const QList<QPair<const char*, const char16_t*>> titles = {{"emp_name", u"نوع استخدام"},
                                                                   {"vsh_name", u"وضعيت استخدام"},
                                                                   {"f_cod", u"کد پرسنلي"},
                                                                   {"f_nam", u"نام"},
                                                                   {"f_fam", u"نام خانوادگي"}};
        for (const auto& [name, title] : titles) {
            // Looked up after the open, once the result's fields are there; a name the result
            // lacks is skipped.
            const int f = m_list->fieldIndex(QLatin1String(name));
            if (f >= 0) m_list->field(f).title = QString::fromUtf16(title);
        }
    });
    m_count->setText(QStringLiteral("تعداد پرسنل: ") + QString::number(m_list->recordCount()));
}

} // namespace letters
