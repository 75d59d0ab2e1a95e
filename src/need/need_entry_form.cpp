/*
 * Asks for a unit, a kind of posts and a criterion date, then opens the matching form for that
 * choice. The constructor fills the unit list from the session's region and the date from the
 * server's default. The main button runs checkEntry and hands the choices on in NeedFormArgs; the
 * administrator's button checks the unit alone and passes the values one by one. Both go through
 * the showChild hook when one is set, and a database error while building a form is shown here,
 * leaving this window open.
 */
#include "need/need_entry_form.h"

#include "core/data_set.h"
#include "core/edit_mask.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/need_entry.h"
#include "need/need_min_form.h"
#include "need/need_teaching_form.h"
#include "need/second_stage_form.h"
#include "server/common/school_year.h"
#include "server/need/need_balance.h"
#include "widgets/calendar_form.h"
#include "widgets/lookup_combo.h"
#include "widgets/persian_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace need
{

TFrmSignByOrgLimit::TFrmSignByOrgLimit(db::Connection& a_, const foundation::Session& s_,
                                       NeedHooks hooks, QWidget* parent)
    : QWidget(parent), a(a_), s(s_), m_hooks(std::move(hooks))
{
    setWindowTitle(QStringLiteral("محدوده انتخاب واحد براي صدور ابلاغ"));
    setLayoutDirection(Qt::RightToLeft);
    setAttribute(Qt::WA_DeleteOnClose);

    m_orgs = std::make_unique<DataSet>(
        a, QStringLiteral("SELECT * FROM b_orgs_search_view WHERE region_id = ?"),
        QVariantList{s.RegionId}, 100005);
    m_orgs->setReadOnly(true);
    m_orgs->open();

    // The century stays fixed, as the school year has it; the user types the rest.
    const auto year = server::schoolYearBoundsOf(a, s.YearId);
    // The first two digits of the year's first day become fixed characters of the mask, for
    // example 13 out of 1389; without year bounds 13 is taken.
    const QString century = year ? server::jalaliText(year->first).left(2) : QStringLiteral("13");
    m_date = new QLineEdit(this);
    m_date->setObjectName(QStringLiteral("date_melak"));
    m_date->setLayoutDirection(Qt::LeftToRight);
    m_date->setInputMask(
        parseEditMask(QStringLiteral("!") + century + QStringLiteral("00/99/99;1;_")).qtInputMask);
    // The filter lets eventFilter see the field's keys and double clicks before the field does.
    m_date->installEventFilter(this);
    m_date->setText(server::defaultCriterionDate(a, s.YearId, s.RegionId));

    m_org = new TFarsiADODBLookupComboBox(this);
    m_org->setObjectName(QStringLiteral("cmbOrg"));
    m_org->setListSource(m_orgs.get());
    m_org->setKeyField(QStringLiteral("id"));
    m_org->setListField(QStringLiteral("name"));
    m_org->setMinimumWidth(280);

    auto* kind = new QGroupBox(QStringLiteral(" نوع پست ابلاغ "), this);
    kind->setObjectName(QStringLiteral("ChkPostType"));
    m_teaching = new QRadioButton(QStringLiteral("پستهاي آموزشي"), kind);
    m_nonTeaching = new QRadioButton(QStringLiteral("پستهاي غير آموزشي"), kind);
    // One kind is chosen from the start: the two buttons share a parent, so Qt keeps them
    // exclusive, and the click handlers need to ask just this one.
    m_nonTeaching->setChecked(true);
    auto* kindLayout = new QHBoxLayout(kind);
    kindLayout->addWidget(m_teaching);
    kindLayout->addWidget(m_nonTeaching);

    m_ok = new QPushButton(QStringLiteral("ورود ابلاغ"), this);
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_second = new QPushButton(QStringLiteral("ورود اصلاعات"), this);
    // The second-stage forms are the administrator's.
    m_second->setVisible(s.IsAdmin);
    connect(m_second, &QPushButton::clicked, this, &TFrmSignByOrgLimit::BitBtn1Click);
    connect(m_ok, &QPushButton::clicked, this, &TFrmSignByOrgLimit::BtnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("تاريخ ملاك محاسبه گزارش تراز :"), this), 0, 0);
    grid->addWidget(m_date, 0, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("واحد سازماني:"), this), 1, 0);
    grid->addWidget(m_org, 1, 1);
    grid->addWidget(kind, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_second);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch();
    resize(sizeHint().expandedTo(QSize(460, 0)));
}

// Defined here, where DataSet is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TFrmSignByOrgLimit::~TFrmSignByOrgLimit() = default;

QString TFrmSignByOrgLimit::dateText() const
{
    // text() would drop the mask's blanks and close the gaps; displayText keeps each character in
    // its place, so a half-typed date stays recognisable as one after the underscores become
    // spaces.
    return m_date->displayText().replace(u'_', u' ');
}

bool TFrmSignByOrgLimit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_date && ((event->type() == QEvent::KeyPress &&
                               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) ||
                              event->type() == QEvent::MouseButtonDblClick)) {
        pickDate();
        // Returning true consumes the event, so the space is not also typed into the date.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrmSignByOrgLimit::pickDate()
{
    Tcalendarfrm calendar(this);
    calendar.PrepareCalendar();
    calendar.exec();
    // An empty pick leaves the date already in the field.
    if (!calendar.PickedJalaliDate.isEmpty()) m_date->setText(calendar.PickedJalaliDate);
}

void TFrmSignByOrgLimit::BtnOkClick()
{
    // The unit counts as chosen only with both a key and a shown text, so a key left behind a
    // cleared text is not accepted.
    const EntryCheck check = checkEntry(
        a, s.YearId, dateText(), !m_org->KeyValue().isNull() && !m_org->shownText().isEmpty());
    switch (check.problem) {
    case EntryProblem::BadDate:
        ShowPersianMessage(check.message);
        return;
    case EntryProblem::OutsideYear:
        PersianMessageDlg(check.message, MsgDlgType::Warning, MsgDlgButton::OK);
        return;
    case EntryProblem::NoUnit:
        PersianMessageDlg(check.message, MsgDlgType::Error, MsgDlgButton::OK, 0, false,
                          QStringLiteral("خطا"));
        return;
    case EntryProblem::None:
        break;
    }
    NeedFormArgs args;
    args.orgId = m_org->KeyValue().toLongLong();
    args.orgName = m_org->shownText();
    args.yearId = s.YearId;
    args.statisticId = s.StatisticId;
    // 1 stands for non-teaching posts and 0 for teaching ones; the same number picks the form
    // class below.
    args.postKind = m_nonTeaching->isChecked() ? 1 : 0;
    args.criterionDate = dateText().trimmed();
    QWidget* form = nullptr;
    // The form's constructor can throw DbError; C++ then releases the half-built object itself, so
    // there is no form to delete before returning.
    try {
        if (args.postKind == 1)
            form = new TFrmRecSignOrgMin(a, s, args, m_hooks);
        else
            form = new TFrmRecSignOrgNonMin(a, s, args, m_hooks);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("فرم صدور ابلاغ باز نشد"), e.text());
        return;
    }
    // Whoever sets showChild takes over showing the form; otherwise it is shown maximized.
    if (m_hooks.showChild)
        m_hooks.showChild(form);
    else
        form->showMaximized();
}

void TFrmSignByOrgLimit::BitBtn1Click()
{
    // No date is tested or passed on here: the second-stage forms are built without a criterion
    // date.
    if (m_org->KeyValue().isNull() || m_org->shownText().isEmpty()) {
        PersianMessageDlg(QStringLiteral("نام واحد سازماني انتخاب نشده است"), MsgDlgType::Error,
                          MsgDlgButton::OK, 0, false, QStringLiteral("خطا"));
        return;
    }
    const qint64 org = m_org->KeyValue().toLongLong();
    const int kind = m_nonTeaching->isChecked() ? 1 : 0;
    QWidget* form = nullptr;
    try {
        if (kind == 1)
            form = new TFrmRecSignOrgMinSecond(a, s, org, m_org->shownText(), s.YearId,
                                               s.StatisticId, kind);
        else
            form = new TFrmRecSignOrgNonMinSecond(a, s, org, m_org->shownText(), s.YearId,
                                                  s.StatisticId, kind);
    } catch (const db::DbError& e) {
        ShowMessageWithDetails(QStringLiteral("فرم صدور ابلاغ باز نشد"), e.text());
        return;
    }
    if (m_hooks.showChild)
        m_hooks.showChild(form);
    else
        form->showMaximized();
}

} // namespace need
