#include "core/session_guard.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/session.h"

#include <QObject>

namespace foundation
{

namespace
{
const char* const kInsertUnit = "rzInsertUnit";
const char* const kEditUnit = "rzEditUnit";
const char* const kDeleteUnit = "rzDeleteUnit";

// One statement: the user is there; the region is his as the login offers it (the
// installation's regions when the parameters name them, else his own); the highest grant of
// the unit over his active roles.
const QString kStanding = QStringLiteral(
    "SELECT (SELECT COUNT(*) FROM al_users WHERE id = ?) AS present, "
    "CASE WHEN EXISTS (SELECT 1 FROM al_parameters WHERE paramname = ?) "
    "THEN (SELECT COUNT(*) FROM al_parameters WHERE paramname = ? AND TRIM(paramvalue) = ?) "
    "ELSE (SELECT COUNT(*) FROM al_user_regions WHERE user_id = ? AND region_id = ?) END "
    "AS region_held, "
    "(SELECT MAX(COALESCE(ru.hasaccess, 0)) FROM al_rolesunits ru WHERE ru.unit_id = "
    "(SELECT MIN(id) FROM al_units WHERE code = ?) AND ru.role_id IN (SELECT ur.role_id FROM "
    "al_usersroles ur WHERE ur.user_id = ? AND COALESCE(ur.inactive, 0) = 0)) AS granted");
} // namespace

void setWriteUnits(QObject* owner, const WriteUnits& units)
{
    owner->setProperty(kInsertUnit, units.insert);
    owner->setProperty(kEditUnit, units.edit);
    owner->setProperty(kDeleteUnit, units.remove);
}

std::optional<WriteUnits> writeUnitsOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant insert = o->property(kInsertUnit);
        if (!insert.isValid()) continue;
        return WriteUnits{insert.toInt(), o->property(kEditUnit).toInt(),
                          o->property(kDeleteUnit).toInt()};
    }
    return std::nullopt;
}

void checkSessionStanding(db::Connection& a, const Session& s, int unitCode, bool reading)
{
    if (s.IsAdmin || s.MasterLogin) return;
    const QString region = QStringLiteral("REGION");
    const db::Rows r =
        a.queryCached(kStanding, {s.UserId, region, region, QString::number(s.RegionId), s.UserId,
                                  s.RegionId, unitCode, s.UserId});
    const QString cannot = reading ? QStringLiteral("امكان ديدن اطلاعات آن را نداريد")
                                   : QStringLiteral("امكان اين تغيير را نداريد");
    if (r.isEmpty() || r[0].integer(QStringLiteral("present")) == 0)
        throw Abort(QStringLiteral("كاربر شما ديگر در سيستم وجود ندارد و ") + cannot);
    if (r[0].integer(QStringLiteral("region_held")) == 0)
        throw Abort(QStringLiteral("دسترسي شما به منطقه اين جلسه گرفته شده است و ") + cannot);
    if (unitCode == 0) return;
    const bool granted = unitCode != AdminOnlyUnit && r[0].integer(QStringLiteral("granted")) != 0;
    if (!granted) throw Abort(QStringLiteral("دسترسي شما به اين بخش گرفته شده است و ") + cannot);
}

SessionGuard::SessionGuard(db::Connection& a, const Session& s) : m_a(a), m_s(s)
{
    m_a.addScopedData(this);
}

SessionGuard::~SessionGuard()
{
    m_a.removeScopedData(this);
}

void SessionGuard::checkRead() const
{
    checkSessionStanding(m_a, m_s, 0, true);
}

void SessionGuard::checkWrite(int unitCode) const
{
    checkSessionStanding(m_a, m_s, unitCode);
}

void startSessionGuard(db::Connection& a, const Session& s)
{
    if (!a.scopedData<SessionGuard>()) new SessionGuard(a, s);
}

void endSessionGuard(db::Connection& a)
{
    delete a.scopedData<SessionGuard>();
}

} // namespace foundation
