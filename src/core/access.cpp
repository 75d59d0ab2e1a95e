/*
 * Answers whether a user may use a unit code from the session's flags first and then from the
 * roles and grants in the database, and registers new units. dataRights and dataRightUnits add the
 * same three offsets to a form's tag, so the codes that one describes for registration are the
 * codes the other checks; the offsets must stay shared.
 */
#include "core/access.h"

#include "core/session.h"
#include "db/connection.h"
#include "db/transaction.h"

namespace foundation
{

bool HasAccess(db::Connection& a, const Session& s, int userId, int unitCode)
{
    // Has to stand before the next test, which would otherwise let MasterLogin through for this
    // code too.
    if (unitCode == AdminOnlyUnit) return s.IsAdmin;
    if (unitCode == 0 || s.IsAdmin || s.MasterLogin) return true;
    // Codes are unique; should two rows share one, the first by id decides, as it always did.
    const QVariant unitId =
        a.scalar(QStringLiteral("SELECT MIN(id) FROM al_units WHERE code = ?"), {unitCode});
    if (unitId.isNull()) return false;
    // MAX lets one role's 1 outweigh another's 0, and gives null when no active role has a row for
    // the unit; the return below turns that null into a refusal.
    const QVariant grant =
        a.scalar(QStringLiteral("SELECT MAX(COALESCE(hasaccess, 0)) FROM al_rolesunits "
                                "WHERE unit_id = ? AND role_id IN "
                                "(SELECT role_id FROM al_usersroles WHERE user_id = ? "
                                "AND COALESCE(inactive, 0) = 0)"),
                 {unitId, userId});
    return !grant.isNull() && grant.toLongLong() != 0;
}

bool HasAccess(db::Connection& a, const Session& s, int unitCode)
{
    return HasAccess(a, s, s.UserId, unitCode);
}

bool isInsertDbRun(const QStringList& arguments)
{
    return arguments.size() > 1 && arguments.at(1) == QStringLiteral("InsertDB");
}

QList<UnitRegistration> dataRightUnits(int formTag)
{
    return {{formTag, formTag + AddRightOffset, QStringLiteral("افزودن")},
            {formTag, formTag + EditRightOffset, QStringLiteral("ويرايش")},
            {formTag, formTag + DeleteRightOffset, QStringLiteral("حذف")}};
}

bool registerUnit(db::Connection& a, const UnitRegistration& unit, int systemId)
{
    db::Tx tx(a);
    // A second row with the same code would make the access test depend on row order.
    if (!a.query(QStringLiteral("SELECT 1 FROM al_units WHERE id = ? OR code = ?"),
                 {unit.code, unit.code})
             .isEmpty())
        return false;
    // Should a row with this id appear after the check above, the insert writes nothing and the
    // result is false instead of an error.
    const qint64 written = a.exec(
        QStringLiteral("INSERT INTO al_units (parent_id, id, code, name, description, system_id) "
                       "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"),
        {unit.parentId, unit.code, unit.code, unit.name, unit.name, systemId});
    tx.commit();
    return written > 0;
}

DataRights dataRights(db::Connection& a, const Session& s, int formTag)
{
    DataRights r;
    // For formTag 40 the three checks ask for units 540, 640 and 740; unit 40 itself is not
    // checked here.
    r.insert = HasAccess(a, s, formTag + AddRightOffset);
    r.edit = HasAccess(a, s, formTag + EditRightOffset);
    r.remove = HasAccess(a, s, formTag + DeleteRightOffset);
    return r;
}

} // namespace foundation
