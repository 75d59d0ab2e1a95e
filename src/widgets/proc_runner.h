#pragma once

// Runs a stored procedure by name without a parameter list of its own: the parameters come
// from the server's USP_SYS_GetProcInfo.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace db
{
class Connection;
}
class DataSet;

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftBCD,
    ftDateTime,
    ftVarBytes,
    ftWideString,
    ftLargeint,
    ftVariant,
};

enum class TParamDirection { pdUnknown, pdInput, pdInputOutput, pdReturnValue };

struct TParamInfo {
    TFieldType DataType = TFieldType::ftUnknown;
    TParamDirection Direction = TParamDirection::pdUnknown;
    QString Name;
    QString ProcName;
    int Scale = 0;
    int Precision = 0;
    int Length = 0;
};

// The field type of an SQL type name (any case); ftUnknown for a name not in the table.
TFieldType fieldTypeOfSqlType(const QString& typeName);
// 1 input, 2 input and output, 5 return value; anything else is unknown.
TParamDirection directionOfParamType(int paramType);

class TndDMLSqlProcedure
{
public:
    static QString countMismatchMessage();
    static QString tooManyNamesMessage();
    static QString unknownNameMessage(const QString& name);

    explicit TndDMLSqlProcedure(db::Connection* connection = nullptr) : DBSQLConnection(connection)
    {
    }

    db::Connection* DBSQLConnection;
    // Where the runner's messages go (they are for the developer); unset: the plain message
    // box.
    std::function<void(const QString&)> showMessage;

    // The procedure's parameters in the server's order, the return value first.
    QList<TParamInfo> ParamInfo(const QString& procName) const;

    // Runs the procedure with the values bound by position to its parameters after the return
    // value, and returns its return value. Parameters without a value get their defaults; more
    // values than parameters is a count error: the message is shown, nothing runs and the
    // result is empty, so that a refused call is never taken for a return value.
    std::optional<int> ExecProcedure(const QString& procName, const QStringList& paramNames,
                                     const QVariantList& values);

    // Binds each value to the parameter of the same name and makes the target show the
    // procedure's result rows. A wrong count or unknown name shows its message and leaves the
    // target as it was. Returns false then.
    bool ExecProcedureToDataSet(const QString& procName, const QStringList& paramNames,
                                const QVariantList& values, DataSet& target);

private:
    void tell(const QString& message, bool leftToRight = false) const;
};
