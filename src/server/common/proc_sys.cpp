/*
 * Answers which parameters a registered procedure has, as a result set with type names and sizes
 * in the manner of SQL Server. The procedure looks the name up in the registry, puts a row for the
 * return value first and then one row for each parameter in declared order. sqlTypeOf translates
 * the registry's type words into the reported type, precision, length and scale.
 */
#include "server/common/proc_sys.h"

#include "db/connection.h"
#include "db/procedures.h"

namespace server
{
namespace
{

// Parameter directions as the procedure reports them.
constexpr int kInput = 1;
constexpr int kInputOutput = 2;
constexpr int kReturnValue = 5;

struct SqlType {
    const char* typeName;
    int precision;
    int length;
    int scale;
};

// The server's type of a registry type word; an unknown word is reported as it is.
SqlType sqlTypeOf(const QString& type, QString* name)
{
    struct Entry {
        const char* word;
        SqlType sql;
    };
    // Several words may share one reported type: "text" comes out as nvarchar with 4000 characters
    // in 8000 bytes, and "date" as datetime.
    static const Entry table[] = {
        {"int", {"int", 10, 4, 0}},
        {"integer", {"int", 10, 4, 0}},
        {"smallint", {"smallint", 5, 2, 0}},
        {"bigint", {"bigint", 19, 8, 0}},
        {"bit", {"bit", 1, 1, 0}},
        {"bool", {"bit", 1, 1, 0}},
        {"text", {"nvarchar", 4000, 8000, 0}},
        {"varchar", {"varchar", 8000, 8000, 0}},
        {"nvarchar", {"nvarchar", 4000, 8000, 0}},
        {"date", {"datetime", 23, 8, 3}},
        {"datetime", {"datetime", 23, 8, 3}},
        {"numeric", {"numeric", 18, 9, 2}},
        {"decimal", {"decimal", 18, 9, 2}},
        {"float", {"float", 53, 8, 0}},
        {"real", {"real", 24, 4, 0}},
        {"money", {"money", 19, 8, 4}},
    };
    const QString word = type.trimmed().toLower();
    for (const Entry& e : table)
        if (word == QLatin1String(e.word)) {
            *name = QString::fromLatin1(e.sql.typeName);
            return e.sql;
        }
    *name = word;
    // The name of an unknown word goes out through the pointer, trimmed and in lower case; its
    // sizes are all 0.
    return {"", 0, 0, 0};
}

} // namespace

void registerSysProcedures(db::ProcedureRegistry& registry)
{
    // The registry is captured by reference and searched at call time, so procedures added after
    // this one are found too. It must stay at the same address as long as the procedure can be
    // called.
    registry.add({QStringLiteral("USP_SYS_GetProcInfo"),
                  {{QStringLiteral("@ProcName"), QStringLiteral("text"), QString(), false, true}},
                  [&registry](db::Connection&, db::ProcCall& call) {
                      db::Rows rows;
                      rows.columns = {QStringLiteral("ParamName"), QStringLiteral("ParamType"),
                                      QStringLiteral("Type_name"), QStringLiteral("Precision"),
                                      QStringLiteral("Length"),    QStringLiteral("Scale")};
                      const db::Procedure* proc =
                          registry.find(call[QStringLiteral("@ProcName")].toString().trimmed());
                      // An unknown name is no error: the caller gets the six columns without rows,
                      // and the return value is still 0.
                      if (proc) {
                          rows.values.append({QStringLiteral("@RETURN_VALUE"), kReturnValue,
                                              QStringLiteral("int"), 10, 4, 0});
                          // Values are appended in the order of the columns above.
                          // Usp_ImportHeadSign, for example, gives three rows: @RETURN_VALUE with
                          // direction 5, then @region_id and @year_id with direction 1, both int
                          // 10, 4, 0.
                          for (const db::ProcParam& p : proc->params) {
                              QString typeName;
                              const SqlType t = sqlTypeOf(p.type, &typeName);
                              rows.values.append({p.name, p.output ? kInputOutput : kInput,
                                                  typeName, t.precision, t.length, t.scale});
                          }
                      }
                      call.result.resultSets.append(rows);
                      call.result.returnValue = 0;
                  }});
}

} // namespace server
