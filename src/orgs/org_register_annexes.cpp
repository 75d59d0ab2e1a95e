/*
 * Guards and follows up each insert and delete in the annex dataset of the current unit, and keeps
 * the complex memberships in b_mojtama_orgs in step with the annex links in b_org_appends. The
 * before hooks check the row and refuse it by throwing Abort; the after hooks carry the change on
 * to related units. What happens depends on the current unit in m_orgs: a complex passes a change
 * down to the annexes of the added or removed unit, while a unit with annexes passes it up to the
 * complex that covers it. Messages gathered on the way are shown by flushNotices() at the end of
 * the after hooks.
 */
#include "core/abort.h"
#include "core/session.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/transaction.h"
#include "orgs/org_register.h"
#include "orgs/org_register_values.h"

namespace orgs
{

using namespace registervalues;

// ---- annexes and complexes ----

void OrgRegister::wireAppends()
{
    // The lambdas capture this, which holds because the register owns m_appends and the dataset
    // goes when the register does.
    m_appends->beforePost = [this](DataSet& r) { appendsBeforePost(r); };
    m_appends->afterPost = [this](DataSet& r) { appendsAfterPost(r); };
    m_appends->beforeDelete = [this](DataSet& r) { appendsBeforeDelete(r); };
    m_appends->afterDelete = [this](DataSet& r) { appendsAfterDelete(r); };
}

// Checks the chosen unit against the database rather than the grid row, so its state, type and
// region are the stored ones. The order matters: the empty id is refused before it is turned into
// a number, and the missing row before rows[0] is read.
void OrgRegister::appendsBeforePost(DataSet& r)
{
    const QVariant annex = r.value(kId);
    if (emptyValue(annex)) throw Abort(QStringLiteral("کد واحد سازماني ضميمه را انتخاب کنيد"));
    const qint64 a = annex.toLongLong();
    const qint64 p = unitId();
    const db::Rows rows =
        m_a.query(QStringLiteral("SELECT COALESCE(destroy_types_id, 1000) AS destroyed, status_id, "
                                 "org_types_id, region_id FROM b_orgs WHERE id = ?"),
                  {a});
    if (rows.isEmpty() || rows[0].integer(QStringLiteral("region_id")) != m_s.RegionId)
        throw Abort(QStringLiteral("واحد سازماني موردنظر در منطقه جاري وجود ندارد"));
    // A null destroy_types_id was read as 1000, so a unit without one passes as long as thisYear()
    // is below 1000. A unit whose value equals the current year is already refused.
    if (rows[0].integer(QStringLiteral("destroyed")) <= thisYear())
        throw Abort(QStringLiteral("واحد ضميمه منحل شده است"));
    const int state = int(rows[0].integer(QStringLiteral("status_id")));
    const bool parentComplex = intOf(m_orgs->value(QStringLiteral("org_types_id"))) == kTypeComplex;
    // An ordinary parent takes only units in state kStateAnnex; a complex may also take units in
    // other states, subject to the checks that follow.
    if (state != kStateAnnex && !parentComplex)
        throw Abort(QStringLiteral("واحد ضميمه بايد حتما ضميمه باشد"));
    if (parentComplex && state == kStateHasAnnexes &&
        rows[0].integer(QStringLiteral("org_types_id")) == kTypeComplex)
        throw Abort(QStringLiteral("هيچ واحد مجتمعي نميتواند تحت پوشش مجتمع ديگر باشد"));
    if (parentComplex && state == kStateAnnex &&
        m_a.query(QStringLiteral("SELECT 1 FROM b_mojtama_orgs WHERE id IN (SELECT id FROM "
                                 "b_org_appends WHERE org_id = ?)"),
                  {p})
            .isEmpty())
        throw Abort(
            QStringLiteral("واحد ضميمه قبل از واحد ضميمه دارد خود ، نميتواند تحت پوشش مجتمع باشد"));
    // The link to the parent is filled in here from the current unit, after the checks, so a
    // refused row is left without it.
    r.set(QStringLiteral("org_id"), p);
}

// Spreads a new link to the related memberships, after the row itself is posted. For a complex,
// the annexes of the added unit become members too; for a unit with annexes, the new annex joins
// the complex covering that unit. In other states only the notices are flushed.
void OrgRegister::appendsAfterPost(DataSet& r)
{
    const qint64 a = r.value(kId).toLongLong();
    const qint64 p = unitId();
    const bool complex = intOf(m_orgs->value(QStringLiteral("org_types_id"))) == kTypeComplex;
    const int state = intOf(m_orgs->value(QStringLiteral("status_id")));
    // Selects the annexes of the added unit that the complex lacks. If unit 20 has annexes 31 and
    // 32 and complex 7 already holds 31, the count is 1 and only (32, 7) is inserted. The count
    // and the insert share this text so that the number reported matches the rows meant for
    // insertion.
    const QString uncovered = QStringLiteral(
        "FROM b_org_appends WHERE org_id = ? AND id NOT IN (SELECT id FROM b_mojtama_orgs WHERE "
        "org_id = ?) AND org_id IN (SELECT id FROM b_orgs WHERE region_id = ?)");
    if (complex) {
        int n = 0;
        {
            db::Tx tx(m_a);
            n = m_a.scalar(QStringLiteral("SELECT COUNT(*) ") + uncovered, {a, p, m_s.RegionId})
                    .toInt();
            // The first placeholder is the complex selected as org_id; the other three belong to
            // the shared condition, hence p appears twice.
            if (n > 0)
                m_a.exec(QStringLiteral("INSERT INTO b_mojtama_orgs (id, org_id) SELECT id, ? ") +
                             uncovered,
                         {p, a, p, m_s.RegionId});
            tx.commit();
        }
        if (n > 0) {
            // The extra rows were written by SQL, past the dataset, so it has to be reread to pick
            // them up.
            m_appends->refresh();
            notify(false,
                   QStringLiteral("واحد سازماني اضافه شده داراي ") + QString::number(n) +
                       QStringLiteral(" عدد ضميمه ميباشد كه به ليست ضميمه هاي مجتمع اضافه شد"));
        }
    } else if (state == kStateHasAnnexes) {
        try {
            // the unit is covered by a complex: the complex it is a member of takes the annex
            const db::Rows owner = m_a.query(
                QStringLiteral("SELECT org_id FROM b_org_appends WHERE id = ? AND org_id IN "
                               "(SELECT id FROM b_orgs WHERE region_id = ?) AND EXISTS (SELECT 1 "
                               "FROM b_mojtama_orgs WHERE id = ?)"),
                {p, m_s.RegionId, p});
            // NOT EXISTS keeps a repeated link from adding a second membership row. With unit 20
            // under complex 7, posting annex 31 gives (31, 7) once.
            if (!owner.isEmpty())
                m_a.exec(QStringLiteral("INSERT INTO b_mojtama_orgs (id, org_id) SELECT ?, ? WHERE "
                                        "NOT EXISTS (SELECT 1 FROM b_mojtama_orgs WHERE id = ? AND "
                                        "org_id = ?)"),
                         {a, owner[0]["org_id"], a, owner[0]["org_id"]});
        } catch (const db::DbError&) {
            // The annex row is already posted at this point, so a database error here becomes a
            // warning instead of stopping the flow.
            notify(true, QStringLiteral("متاسفانه اين ضميمه به مجتمع آموزشي پرورشي خود اضافه نشد"));
        }
    }
    flushNotices();
}

void OrgRegister::appendsBeforeDelete(DataSet& r)
{
    const qint64 a = r.value(kId).toLongLong();
    const qint64 p = unitId();
    // Kept for appendsAfterDelete(), which can no longer read the id from the deleted row.
    m_deletedAnnex = a;
    // Counts memberships of the unit that this annex belongs to, provided the annex is a member
    // itself. With (31, 7) and (20, 7) in b_mojtama_orgs and (31, 20) in b_org_appends, the count
    // for 31 is 1, so it cannot be taken out of the complex on its own.
    const int covered =
        m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id IN (SELECT "
                                  "boa.org_id FROM b_mojtama_orgs bmo INNER JOIN b_org_appends boa "
                                  "ON bmo.id = boa.id WHERE boa.id = ?)"),
                   {a})
            .toInt();
    const int annexState =
        intOf(m_a.scalar(QStringLiteral("SELECT status_id FROM b_orgs WHERE id = ?"), {a}));
    const bool complex = intOf(m_orgs->value(QStringLiteral("org_types_id"))) == kTypeComplex;
    if (complex && annexState == kStateAnnex && covered > 0)
        throw Abort(QStringLiteral(
            "وضعيت اين واحد سازماني ضميمه ميباشد.ضميمه به تنهايي حذف نخواهد شد و ميبايست از طريق "
            "حذف واحد سازماني ضميمه دارد آن واحد ضميمه را بصورت خودكار حذف نمود"));
    if (!complex && intOf(m_orgs->value(QStringLiteral("status_id"))) == kStateHasAnnexes) {
        try {
            // The complex is found through the annex's own b_org_appends row, so this must run
            // while that row still exists.
            const db::Rows owner = m_a.query(
                QStringLiteral("SELECT org_id FROM b_mojtama_orgs WHERE id IN (SELECT org_id FROM "
                               "b_org_appends WHERE id = ?)"),
                {a});
            if (!owner.isEmpty())
                m_a.exec(QStringLiteral("DELETE FROM b_mojtama_orgs WHERE id = ? AND org_id = ?"),
                         {a, owner[0]["org_id"]});
        } catch (const db::DbError&) {
            notify(true, QStringLiteral("متاسفانه اين ضميمه از مجتمع آموزشي پرورشي خود حذف نشد"));
        }
    }
    (void)p;
}

void OrgRegister::appendsAfterDelete(DataSet&)
{
    const qint64 a = m_deletedAnnex;
    m_deletedAnnex = 0;
    if (intOf(m_orgs->value(QStringLiteral("org_types_id"))) == kTypeComplex) {
        int n = 0;
        {
            db::Tx tx(m_a);
            // The annexes are looked up by the removed unit's id: taking out unit 20 with member
            // annexes 31 and 32 gives 2, and both memberships go in the same transaction.
            n = m_a.scalar(QStringLiteral("SELECT COUNT(*) FROM b_mojtama_orgs WHERE id IN "
                                          "(SELECT id FROM b_org_appends WHERE org_id = ?)"),
                           {a})
                    .toInt();
            if (n > 0)
                m_a.exec(QStringLiteral("DELETE FROM b_mojtama_orgs WHERE id IN (SELECT id FROM "
                                        "b_org_appends WHERE org_id = ?)"),
                         {a});
            tx.commit();
        }
        if (n > 0) {
            m_appends->refresh();
            notify(false, QStringLiteral("واحد سازماني حذف شده موردنظر داراي ") +
                              QString::number(n) +
                              QStringLiteral(" عدد ضميمه ميباشد كه از ليست مدارس تحت پوشش مجتمع "
                                             "حذف شد "));
        }
    }
    flushNotices();
}

} // namespace orgs
