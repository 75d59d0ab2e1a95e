#pragma once

#include "db/rows.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

namespace db
{

class Connection;
class ProcCall;

// Named arguments of a call, in the caller's order: {{"@region_id", 12}, ...}.
using ProcArgs = std::vector<std::pair<QString, QVariant>>;

struct ProcParam {
    QString name;          // with its leading "@", as callers name it
    QString type;          // "int", "bigint", "text", "date", "numeric", ...
    QVariant defaultValue; // used when the caller leaves the parameter out
    bool output = false;
    bool required = false;
};

struct ProcResult {
    QList<Rows> resultSets;
    QHash<QString, QVariant> outputs; // keyed by lower-case parameter name, with its "@"
    QVariant returnValue = 0;

    const Rows& rows() const;
    // The output parameter by name, without regard to case; the "@" may be left out.
    QVariant output(const QString& name) const;
};

using ProcBody = std::function<void(Connection&, ProcCall&)>;

struct Procedure {
    QString name;
    QList<ProcParam> params;
    ProcBody body;
    // Place of each parameter by its name as declared and in lower case; the registry
    // fills it.
    QHash<QString, int> places{};
    // The type of a scalar function's value; empty for a procedure.
    QString returnType{};
};

// The arguments as a procedure body sees them: every declared parameter, by name.
class ProcCall
{
public:
    ProcCall(const Procedure& procedure, const ProcArgs& args); // throws DbError
    QVariant operator[](const QString& name) const;
    bool given(const QString& name) const;
    void setOutput(const QString& name, const QVariant& value);
    ProcResult result;

private:
    int place(const QString& name) const; // -1 when not declared

    const QHash<QString, int>* m_places = nullptr;
    QHash<QString, int> m_ownPlaces;
    QVariantList m_values;
    QList<bool> m_given;
};

// The stored procedures and functions of the database, written in C++ and called by name.
class ProcedureRegistry
{
public:
    void add(Procedure procedure);
    const Procedure* find(const QString& name) const; // names compare without regard to case
    QStringList names() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, Procedure> m_procedures;
};

// The registry every connection calls into. `fill` (server::registerProcedures names it at start)
// adds every procedure at the registry's first use; it must not call procedures() itself.
ProcedureRegistry& procedures();
void fillProceduresOnFirstUse(void (*fill)(ProcedureRegistry&));

} // namespace db
