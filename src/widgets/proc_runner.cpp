/*
 * Runs stored procedures whose parameters are looked up on the server for each call. Both run
 * methods fetch the list through ParamInfo, check the caller's arguments against it and only then
 * call the procedure, so a refused call never reaches it. One binds by position and gives back the
 * return value, the other binds by name and hands the rows to a data set. Refusals are reported
 * through tell(). DBSQLConnection must be set before any of this is used.
 */
#include "widgets/proc_runner.h"

#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"

// In the widget part of the runner.
void showRunnerMessage(const QString& message, bool leftToRight);

// The whole name has to match after lower-casing: "NVARCHAR" gives ftWideString, but
// "nvarchar(50)" gives ftUnknown. Several SQL types share one field type, so the mapping cannot be
// turned round.
TFieldType fieldTypeOfSqlType(const QString& typeName)
{
    struct Entry {
        const char* name;
        TFieldType type;
    };
    static const Entry table[] = {
        {"char", TFieldType::ftString},        {"varchar", TFieldType::ftString},
        {"smallint", TFieldType::ftSmallint},  {"int", TFieldType::ftInteger},
        {"tinyint", TFieldType::ftWord},       {"bit", TFieldType::ftBoolean},
        {"float", TFieldType::ftFloat},        {"real", TFieldType::ftFloat},
        {"numeric", TFieldType::ftBCD},        {"decimal", TFieldType::ftBCD},
        {"money", TFieldType::ftBCD},          {"smallmoney", TFieldType::ftBCD},
        {"datetime", TFieldType::ftDateTime},  {"smalldatetime", TFieldType::ftDateTime},
        {"binary", TFieldType::ftVarBytes},    {"varbinary", TFieldType::ftVarBytes},
        {"timestamp", TFieldType::ftVarBytes}, {"image", TFieldType::ftVarBytes},
        {"nchar", TFieldType::ftWideString},   {"nvarchar", TFieldType::ftWideString},
        {"bigint", TFieldType::ftLargeint},    {"sql_variant", TFieldType::ftVariant},
    };
    const QString name = typeName.toLower();
    for (const Entry& e : table)
        if (name == QLatin1String(e.name)) return e.type;
    return TFieldType::ftUnknown;
}

TParamDirection directionOfParamType(int paramType)
{
    switch (paramType) {
    case 1:
        return TParamDirection::pdInput;
    case 2:
        return TParamDirection::pdInputOutput;
    case 5:
        return TParamDirection::pdReturnValue;
    default:
        return TParamDirection::pdUnknown;
    }
}

QString TndDMLSqlProcedure::countMismatchMessage()
{
    return QStringLiteral("تعداد پارامتر ها و مقادير يكسان نيستند");
}

QString TndDMLSqlProcedure::tooManyNamesMessage()
{
    return QStringLiteral("تعداد پارامتر هاي ورودي بيشتر از پارامترهاي پروسيجر مي باشند");
}

QString TndDMLSqlProcedure::unknownNameMessage(const QString& name)
{
    return QStringLiteral(" در پروسيجر وجود ندارد ") + name + QStringLiteral(" پارامتر ");
}

// The callback receives the text alone; leftToRight matters only to the message box.
void TndDMLSqlProcedure::tell(const QString& message, bool leftToRight) const
{
    if (showMessage)
        showMessage(message);
    else
        showRunnerMessage(message, leftToRight);
}

namespace
{

// One leading '@' is ignored on either side, and so is case: "@Id" and "id" are the same name.
bool sameParamName(const QString& a, const QString& b)
{
    auto bare = [](const QString& n) { return n.startsWith(u'@') ? n.mid(1) : n; };
    return bare(a).compare(bare(b), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<TParamInfo> TndDMLSqlProcedure::ParamInfo(const QString& procName) const
{
    const db::ProcResult info = DBSQLConnection->call(QStringLiteral("USP_SYS_GetProcInfo"),
                                                      {{QStringLiteral("@ProcName"), procName}});
    QList<TParamInfo> params;
    const db::Rows& rows = info.rows();
    // The order of the rows is kept, because ExecProcedure binds by position and looks for the
    // return value only at the front.
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        TParamInfo p;
        p.Name = r.text(QStringLiteral("ParamName"));
        p.ProcName = procName;
        p.Direction = directionOfParamType(int(r.integer(QStringLiteral("ParamType"))));
        p.DataType = fieldTypeOfSqlType(r.text(QStringLiteral("Type_name")));
        p.Precision = int(r.integer(QStringLiteral("Precision")));
        p.Length = int(r.integer(QStringLiteral("Length")));
        p.Scale = int(r.integer(QStringLiteral("Scale")));
        params.append(p);
    }
    return params;
}

namespace
{

// Only the return value is left out; a parameter of unknown direction still counts as one that
// takes a value.
bool takesValue(const TParamInfo& p)
{
    return p.Direction != TParamDirection::pdReturnValue;
}

} // namespace

std::optional<int> TndDMLSqlProcedure::ExecProcedure(const QString& procName,
                                                     const QStringList& paramNames,
                                                     const QVariantList& values)
{
    Q_UNUSED(paramNames); // the values bind by position
    const QList<TParamInfo> params = ParamInfo(procName);
    // Skips a return value at the front. With a return value, @A and @B the list has three
    // entries: two values pass, as 2 > 3 - 1 is false, and a third is refused. An empty list
    // without values still goes on to the call.
    const int firstParam = !params.isEmpty() && !takesValue(params.first()) ? 1 : 0;
    if (values.size() > params.size() - firstParam) {
        tell(tooManyNamesMessage());
        return std::nullopt;
    }
    db::ProcArgs args;
    for (int i = 0; i < values.size(); ++i)
        args.emplace_back(params.at(firstParam + i).Name, values.at(i));
    const db::ProcResult result = DBSQLConnection->call(procName, args);
    return result.returnValue.toInt();
}

bool TndDMLSqlProcedure::ExecProcedureToDataSet(const QString& procName,
                                                const QStringList& paramNames,
                                                const QVariantList& values, DataSet& target)
{
    // Checked before the server is asked; the binding loop below reads both lists with one index
    // and needs them equally long.
    if (paramNames.size() != values.size()) {
        tell(countMismatchMessage());
        return false;
    }
    const QList<TParamInfo> params = ParamInfo(procName);
    int inputs = 0;
    for (const TParamInfo& p : params)
        if (takesValue(p)) ++inputs;
    // Fewer names than parameters are accepted; the ones left out are simply not sent.
    if (paramNames.size() > inputs) {
        tell(tooManyNamesMessage());
        return false;
    }
    db::ProcArgs args;
    for (int i = 0; i < paramNames.size(); ++i) {
        // The search does not stop at a match, so the last parameter of that name would win. The
        // pointer refers into params, which must not change while it is in use.
        const TParamInfo* found = nullptr;
        for (const TParamInfo& p : params)
            if (takesValue(p) && sameParamName(p.Name, paramNames.at(i))) found = &p;
        if (!found) {
            tell(unknownNameMessage(paramNames.at(i)), true);
            return false;
        }
        // The server's spelling of the name is sent, so the caller may leave out the '@' or use
        // other case.
        args.emplace_back(found->Name, values.at(i));
    }
    db::ProcResult result = DBSQLConnection->call(procName, args);
    // The target is touched only after the call has come back, so its old rows stay until there
    // are new ones to show.
    target.close();
    // The lambda keeps its own copy of the rows, since result is gone when this method returns.
    target.setRowSource([rows = result.rows()] { return rows; });
    target.open();
    return true;
}
