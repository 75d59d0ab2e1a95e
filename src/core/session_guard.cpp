#include "core/session_guard.h"

#include "core/abort.h"
#include "core/access.h"
#include "core/session.h"
#include "db/db_error.h"
#include "db/error_text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>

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
// Counts the user's actions (a press of a mouse button or a key, a shortcut) and keeps what
// the last one went to and the units declared there. A press that a widget leaves to its parent
// is the same action. Watched on the application's thread, read from any.
class ActionWatch : public QObject
{
public:
    std::atomic<quint64> action{1};

    std::optional<WriteUnits> units() const
    {
        QMutexLocker lock(&m_lock);
        return m_units;
    }
    // A new session starts with no action of the last one.
    void forget()
    {
        {
            QMutexLocker lock(&m_lock);
            m_units.reset();
        }
        ++action;
        m_target = nullptr;
    }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress: {
            const auto* input = static_cast<const QInputEvent*>(event);
            // Passed up to a parent: the copy keeps the press's time.
            const bool passedUp = input->type() == m_type && input->timestamp() == m_time &&
                                  isAncestorOfTarget(receiver);
            m_type = input->type();
            m_time = input->timestamp();
            if (!passedUp) begin(receiver);
            break;
        }
        case QEvent::Shortcut:
            m_type = QEvent::None;
            begin(receiver);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void begin(QObject* receiver)
    {
        {
            QMutexLocker lock(&m_lock);
            m_units = writeUnitsOf(receiver);
        }
        ++action;
        m_target = receiver;
    }
    bool isAncestorOfTarget(const QObject* receiver) const
    {
        for (const QObject* o = m_target ? m_target->parent() : nullptr; o; o = o->parent())
            if (o == receiver) return true;
        return false;
    }
    QPointer<QObject> m_target;
    mutable QMutex m_lock;
    std::optional<WriteUnits> m_units;
    QEvent::Type m_type = QEvent::None;
    quint64 m_time = 0;
};

ActionWatch& actionWatch()
{
    static ActionWatch* watch = [] {
        auto* w = new ActionWatch;
        if (QCoreApplication::instance()) {
            w->moveToThread(QCoreApplication::instance()->thread());
            QCoreApplication::instance()->installEventFilter(w);
        }
        return w;
    }();
    return *watch;
}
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
        throw Abort(db::userGoneRefusal() + QStringLiteral(" و ") + cannot);
    if (r[0].integer(QStringLiteral("region_held")) == 0)
        throw Abort(db::regionGoneRefusal() + QStringLiteral(" و ") + cannot);
    if (unitCode == 0) return;
    const bool granted = unitCode != AdminOnlyUnit && r[0].integer(QStringLiteral("granted")) != 0;
    if (!granted) throw Abort(db::unitGoneRefusal() + QStringLiteral(" و ") + cannot);
}

SessionGuard::SessionGuard(db::Connection& a, const Session& s) : m_a(a), m_s(s)
{
    actionWatch();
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
    admit(unitCode);
}

void SessionGuard::beforeWrite(Kind kind)
{
    if (m_admitted == actionWatch().action) return;
    const std::optional<WriteUnits> units = m_units ? *m_units : actionUnits();
    int unit = 0;
    if (units)
        unit = kind == Kind::Insert   ? units->insert
               : kind == Kind::Update ? units->edit
                                      : units->remove;
    // Paths that write by statements of their own handle the database's errors: the refusal
    // reaches them as one, and is shown as it stands.
    try {
        admit(unit);
    } catch (const Abort& e) {
        throw db::DbError(e.message());
    }
}

void SessionGuard::admit(int unitCode) const
{
    const quint64 action = actionWatch().action;
    if (!m_s.IsAdmin && !m_s.MasterLogin) ++m_writeReads;
    checkSessionStanding(m_a, m_s, unitCode);
    m_admitted = action;
}

std::unique_ptr<db::WriteGate> SessionGuard::gateForClone(db::Connection& clone) const
{
    auto gate = std::make_unique<SessionGuard>(clone, m_s);
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) gate->m_units = actionUnits();
    return gate;
}

std::optional<WriteUnits> SessionGuard::actionUnits()
{
    return actionWatch().units();
}

void startSessionGuard(db::Connection& a, const Session& s)
{
    if (a.scopedData<SessionGuard>()) return;
    actionWatch().forget();
    new SessionGuard(a, s);
}

void endSessionGuard(db::Connection& a)
{
    delete a.scopedData<SessionGuard>();
}

} // namespace foundation
