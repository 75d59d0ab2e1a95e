/*
 * Keeps procedures under their lower-case names and matches a call's arguments to the declared
 * parameters. ProcedureRegistry::add() builds the table of names through which a ProcCall lays
 * arguments over defaults; a body then reads its values by name and leaves outputs in the call's
 * result. One shared registry serves the process, its map guarded by a mutex.
 */
#include "db/procedures.h"

#include "db/db_error.h"

#include <atomic>
#include <mutex>

namespace db
{

namespace
{
// Outputs are stored and looked up through this one form, so "Region_ID" and "@region_id" both
// become "@region_id".
QString keyOf(const QString& name)
{
    QString key = name.toLower();
    if (!key.startsWith(u'@')) key.prepend(u'@');
    return key;
}
} // namespace

const Rows& ProcResult::rows() const
{
    // Static, so the reference stays valid when the call produced no result set.
    static const Rows empty;
    return resultSets.isEmpty() ? empty : resultSets.first();
}

QVariant ProcResult::output(const QString& name) const
{
    return outputs.value(keyOf(name));
}

namespace
{
// Two entries a parameter: the declared spelling saves place() a lower-casing, the lower-case one
// serves other spellings.
QHash<QString, int> placesOf(const QList<ProcParam>& params)
{
    QHash<QString, int> places;
    places.reserve(params.size() * 2);
    for (int i = 0; i < params.size(); ++i) {
        places.insert(params[i].name, i);
        places.insert(params[i].name.toLower(), i);
    }
    return places;
}
} // namespace

ProcCall::ProcCall(const Procedure& procedure, const ProcArgs& args)
{
    // A procedure that did not come through the registry has no table yet.
    if (procedure.places.isEmpty() && !procedure.params.isEmpty()) {
        m_ownPlaces = placesOf(procedure.params);
        m_places = &m_ownPlaces;
    } else {
        // Borrowed, not copied: the Procedure must outlive this call.
        m_places = &procedure.places;
    }
    const QList<ProcParam>& params = procedure.params;
    m_values.reserve(params.size());
    for (const ProcParam& p : params)
        m_values << p.defaultValue;
    m_given.fill(false, params.size());
    for (const auto& [name, value] : args) {
        const int i = place(name);
        if (i < 0) throw DbError(QStringLiteral("procedure has no parameter named ") + name);
        // An argument given twice keeps its last value.
        m_values[i] = value;
        m_given[i] = true;
    }
    // Only presence counts: a required parameter passed as null is accepted.
    for (int i = 0; i < params.size(); ++i)
        if (params[i].required && !m_given[i])
            throw DbError(QStringLiteral("procedure expects parameter ") + params[i].name +
                          QStringLiteral(", which was not supplied"));
}

int ProcCall::place(const QString& name) const
{
    auto it = m_places->constFind(name);
    // Only a name that fails as written is normalised, so "REGION_ID" finds a declared
    // "@Region_Id" at the second try.
    if (it == m_places->constEnd()) it = m_places->constFind(keyOf(name));
    return it == m_places->constEnd() ? -1 : it.value();
}

QVariant ProcCall::operator[](const QString& name) const
{
    const int i = place(name);
    if (i < 0) throw DbError(QStringLiteral("procedure has no parameter named ") + name);
    return m_values.at(i);
}

bool ProcCall::given(const QString& name) const
{
    const int i = place(name);
    return i >= 0 && m_given.at(i);
}

void ProcCall::setOutput(const QString& name, const QVariant& value)
{
    result.outputs.insert(keyOf(name), value);
}

void ProcedureRegistry::add(Procedure procedure)
{
    // Built before the lock is taken; adding a name again, in whatever case, replaces the earlier
    // procedure.
    procedure.places = placesOf(procedure.params);
    QMutexLocker lock(&m_mutex);
    m_procedures.insert(procedure.name.toLower(), std::move(procedure));
}

const Procedure* ProcedureRegistry::find(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    QString key = name.toLower();
    // Cut after lower-casing, so "DBO.GetX" looks for "getx"; procedures are therefore registered
    // without the prefix.
    if (key.startsWith(QStringLiteral("dbo."))) key = key.mid(4);
    auto it = m_procedures.constFind(key);
    return it == m_procedures.constEnd() ? nullptr : &it.value();
}

QStringList ProcedureRegistry::names() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const Procedure& p : m_procedures)
        out << p.name;
    // A QHash has no stable order, so the list is sorted.
    out.sort(Qt::CaseInsensitive);
    return out;
}

namespace
{
std::atomic<void (*)(ProcedureRegistry&)> g_fill{nullptr};
}

void fillProceduresOnFirstUse(void (*fill)(ProcedureRegistry&))
{
    g_fill.store(fill);
}

ProcedureRegistry& procedures()
{
    static ProcedureRegistry registry;
    // Filled at its first use, not at start: a start that calls no procedure builds none.
    static std::once_flag filled;
    // While no filler is named the flag stays unused, so a later one still runs; once a filler has
    // returned, another has no effect.
    if (void (*fill)(ProcedureRegistry&) = g_fill.load()) std::call_once(filled, fill, registry);
    return registry;
}

} // namespace db
