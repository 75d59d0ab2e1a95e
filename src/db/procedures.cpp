#include "db/procedures.h"

#include "db/db_error.h"

namespace db {

const Rows& ProcResult::rows() const
{
    static const Rows empty;
    return resultSets.isEmpty() ? empty : resultSets.first();
}

ProcCall::ProcCall(const QList<ProcParam>& params, const ProcArgs& args)
{
    QHash<QString, const ProcParam*> declared;
    for (const ProcParam& p : params) {
        declared.insert(p.name.toLower(), &p);
        m_values.insert(p.name.toLower(), p.defaultValue);
    }
    for (const auto& [name, value] : args) {
        QString key = name.toLower();
        if (!key.startsWith(u'@'))
            key.prepend(u'@');
        if (!declared.contains(key))
            throw DbError(QStringLiteral("procedure has no parameter named ") + name);
        m_values.insert(key, value);
        m_given.insert(key, true);
    }
    for (const ProcParam& p : params)
        if (p.required && !m_given.value(p.name.toLower()))
            throw DbError(QStringLiteral("procedure expects parameter ") + p.name +
                          QStringLiteral(", which was not supplied"));
}

QVariant ProcCall::operator[](const QString& name) const
{
    QString key = name.toLower();
    if (!key.startsWith(u'@'))
        key.prepend(u'@');
    auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        throw DbError(QStringLiteral("procedure has no parameter named ") + name);
    return it.value();
}

bool ProcCall::given(const QString& name) const
{
    QString key = name.toLower();
    if (!key.startsWith(u'@'))
        key.prepend(u'@');
    return m_given.value(key);
}

void ProcCall::setOutput(const QString& name, const QVariant& value)
{
    QString key = name.toLower();
    if (!key.startsWith(u'@'))
        key.prepend(u'@');
    result.outputs.insert(key, value);
}

void ProcedureRegistry::add(Procedure procedure)
{
    QMutexLocker lock(&m_mutex);
    m_procedures.insert(procedure.name.toLower(), std::move(procedure));
}

const Procedure* ProcedureRegistry::find(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    QString key = name.toLower();
    if (key.startsWith(QStringLiteral("dbo.")))
        key = key.mid(4);
    auto it = m_procedures.constFind(key);
    return it == m_procedures.constEnd() ? nullptr : &it.value();
}

QStringList ProcedureRegistry::names() const
{
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const Procedure& p : m_procedures)
        out << p.name;
    out.sort(Qt::CaseInsensitive);
    return out;
}

ProcedureRegistry& procedures()
{
    static ProcedureRegistry registry;
    return registry;
}

} // namespace db
