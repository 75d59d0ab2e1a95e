#include "need/need_min_form.h"

#include "core/abort.h"
#include "core/data_set.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "need/banded_header.h"
#include "server/letter_writes.h"
#include "server/need_forms.h"
#include "widgets/data_grid.h"
#include "widgets/persian_dialogs.h"

#include <QAction>

namespace need
{

TFrmRecSignOrgMin::TFrmRecSignOrgMin(db::Connection& a_, const foundation::Session& s_,
                                     const NeedFormArgs& args, NeedHooks hooks, QWidget* parent)
    : NeedFormBase(a_, s_, args, false, std::move(hooks), parent),
      m_table(nextTableName("tmp_need_min"))
{
    setWindowTitle(QStringLiteral("صدور ابلاغ پستهاي غير آموزشي واحد سازماني"));
    m_tables << m_table;
    server::createNeedTable(a, server::NeedTable::Min, m_table);
    a.call(QStringLiteral("SP_FillRecSignOrgMin"), {{"@orgId", args.orgId},
                                                    {"@PAYROLLMONTH_STARTDATE", args.criterionDate},
                                                    {"@ThisRegion_id", s.RegionId},
                                                    {"@TableName", m_table}});

    m_ads = std::make_unique<DataSet>(a, QStringLiteral("SELECT * FROM %1 ORDER BY RecID").arg(m_table));
    m_ads->setUpdateTable(m_table, {QStringLiteral("recid")});
    m_ads->setFieldKind(QStringLiteral("IsConfirm"), FieldKind::Boolean);
    m_ads->setFieldKind(QStringLiteral("RecStatus"), FieldKind::Boolean);
    m_ads->beforePost = [this](DataSet& set) { commonBeforePost(set); };
    // The slots come from the need: none is added or removed here.
    m_ads->beforeInsert = [](DataSet&) { throw Abort(); };
    m_ads->beforeDelete = [](DataSet&) { throw Abort(); };
    m_ads->open();

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("SMDBGrid"));
    m_grid->setDataSet(m_ads.get());
    arrangeGrid(m_grid,
                {{"RecID", u"رديف", true},
                 {"TrainGroupId", u"كد گروه", true},
                 {"TrainGroupName", u"نام گروه تدريس", true},
                 {"Postid", u"كد پست", true},
                 {"PostName", u"عنوان پست", true},
                 {"PersonId", u"كد پرسنل"},
                 {"PersonName", u"نام پرسنل", true},
                 {"TrainTypeId", u"كد"},
                 {"TrainTypeName", u"عنوان", true},
                 {"Hours", u"ساعت"},
                 {"FromDate", u"تاريخ شروع"},
                 {"ThruDate", u"تاريخ خاتمه"},
                 {"EmployeeStatusId", u"كد"},
                 {"EmployeeStatusName", u"عنوان", true},
                 {"TovraStatusId", u"كد"},
                 {"TovraStatusName", u"عنوان", true},
                 {"IsConfirm", u"تائيد شده", true},
                 {"RecStatus", u"ويرايش شده", true}},
                {{QStringLiteral("مشخصات گروه تدريس"), {"TrainGroupId", "TrainGroupName"}},
                 {QStringLiteral("مشخصات پست"), {"Postid", "PostName"}},
                 {QStringLiteral("مشخصات پرسنل"), {"PersonId", "PersonName"}},
                 {QStringLiteral("ساعت تدريس"), {"TrainTypeId", "TrainTypeName", "Hours"}},
                 {QStringLiteral("مشخصات ابلاغ"), {"FromDate", "ThruDate"}},
                 {QStringLiteral("وضعيت در حقوق"), {"EmployeeStatusId", "EmployeeStatusName"}},
                 {QStringLiteral("وضعيت در كلوپا"), {"TovraStatusId", "TovraStatusName"}},
                 {QStringLiteral("كنترل"), {"IsConfirm", "RecStatus"}}});
    installGridHandlers(m_grid);
    addPicks(m_grid, false);

    m_delete = new QAction(QStringLiteral("حذف ابلاغ"), this);
    m_delete->setShortcut(QKeySequence::Delete);
    m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_delete, &QAction::triggered, this, &TFrmRecSignOrgMin::DeleteExecute);
    m_grid->addAction(m_delete);

    buildFrame(QStringLiteral("صدور ابلاغ پستهاي غيرآموزشي براي %1(%2)").arg(args.orgName).arg(args.orgId),
               m_grid, QStringLiteral("تائيد ابلاغ ها"));
}

TFrmRecSignOrgMin::~TFrmRecSignOrgMin() = default;

bool TFrmRecSignOrgMin::postPending()
{
    if (!m_ads->isEditing()) return true;
    return m_grid->guarded([&] { m_ads->post(); });
}

void TFrmRecSignOrgMin::reload()
{
    a.call(QStringLiteral("SP_FillRecSignOrgMin"), {{"@orgId", m_args.orgId},
                                                    {"@PAYROLLMONTH_STARTDATE", m_args.criterionDate},
                                                    {"@ThisRegion_id", s.RegionId},
                                                    {"@TableName", m_table}});
    m_ads->close();
    m_ads->open();
}

void TFrmRecSignOrgMin::DeleteExecute()
{
    if (m_ads->isEmpty() || m_ads->value(QStringLiteral("CurId")).isNull()) return;
    if (PersianMessageDlg(QStringLiteral("آيا ابلاغ موردنظر حذف شود ؟"), MsgDlgType::Warning,
                          MsgDlgButton::Yes | MsgDlgButton::No) != ModalResult::Yes)
        return;
    const qint64 rowId = m_ads->value(QStringLiteral("CurId")).toLongLong();
    try {
        if (m_ads->isEditing()) m_ads->cancel();
        server::deleteLetterRows(a, {rowId}, s.UserId);
    } catch (const db::DbError&) {
        PersianMessageDlg(
            QStringLiteral("متاسفانه حذف ركورد با مشكل روبرو شد .لطفا خارج شده ومجدد سعي انجام دهيد"),
            MsgDlgType::Error, MsgDlgButton::Yes);
        return;
    }
    // The letter is gone: the slot is emptied (no person, so no check runs).
    const bool done = m_grid->guarded([&] {
        m_ads->edit();
        for (const char* f : {"PersonId", "PersonName", "TrainTypeId", "TrainTypeName", "Hours",
                              "FromDate", "ThruDate", "EmployeeStatusId", "EmployeeStatusName",
                              "TovraStatusId", "TovraStatusName", "IsConfirm"})
            setField(*m_ads, QLatin1String(f), QVariant());
        setField(*m_ads, QStringLiteral("RecStatus"), true);
        m_ads->post();
    });
    if (done)
        PersianMessageDlg(QStringLiteral("حذف ركورد موردنظر با موفقيت انجام شد"),
                          MsgDlgType::Confirmation, MsgDlgButton::Yes);
}

} // namespace need
