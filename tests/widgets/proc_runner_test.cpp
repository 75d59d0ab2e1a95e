/*
 * Runs database procedures by name through a runner object and checks the parameter list, the
 * return value, the result rows and the refusals that come back. Two small procedures are
 * registered once per process, with defaults chosen so that every expected sum can be worked out
 * by hand. The fixture points the runner at the test connection and sends its messages into a
 * list, so a test can tell a call that ran from one that was refused. Registration and wiring
 * happen in SetUp, after the base fixture has its connection, and must come before a test calls
 * the runner.
 */
#include "core/data_set.h"
#include "db/connection.h"
#include "db/db_error.h"
#include "db/procedures.h"
#include "support/db_fixture.h"
#include "widgets/proc_runner.h"

using namespace rztest;

namespace
{

// A procedure with a return value and a result set, registered for these tests.
void registerSumProcedure()
{
    // A function-local static is initialised once, so the lambda adds the procedures on the first
    // call and later calls do nothing. SetUp calls this function before every test, which would
    // otherwise register the same two names again and again.
    static const bool done = [] {
        // The defaults 0 and 100 differ so that a result shows which parameter was left out: 5 for
        // @a alone gives 5 + 100 = 105, and 3 for @b alone gives 0 + 3 = 3.
        db::procedures().add(
            {QStringLiteral("TestRunnerSum"),
             {{QStringLiteral("@a"), QStringLiteral("int"), 0},
              {QStringLiteral("@b"), QStringLiteral("int"), 100},
              {QStringLiteral("@label"), QStringLiteral("text"), QStringLiteral("none")}},
             [](db::Connection&, db::ProcCall& call) {
                 const int sum =
                     call[QStringLiteral("@a")].toInt() + call[QStringLiteral("@b")].toInt();
                 db::Rows rows;
                 rows.columns = {QStringLiteral("label"), QStringLiteral("total")};
                 // Two rows, so that a test can check the cursor moves as well as the contents:
                 // with a sum of 3 the totals are 3 and then 6.
                 rows.values.append({call[QStringLiteral("@label")], sum});
                 rows.values.append({QStringLiteral("twice"), 2 * sum});
                 call.result.resultSets.append(rows);
                 // The sum is returned here as well as in the rows, which lets ExecProcedure be
                 // tested without reading a result set.
                 call.result.returnValue = sum;
             }});
        // With no parameters at all, a single value is already one too many. The non-zero 42
        // cannot be mistaken for a return value that was never set.
        db::procedures().add(
            {QStringLiteral("TestRunnerNoParams"), {}, [](db::Connection&, db::ProcCall& call) {
                 call.result.returnValue = 42;
             }});
        return true;
    }();
    (void)done;
}

} // namespace

// The lookup ignores case ("VARCHAR", "Bit"), and a name it does not know gives ftUnknown instead
// of an error, as does the empty name.
TEST(ProcRunnerTypes, SqlTypeNamesMapToFieldTypes)
{
    struct Case {
        const char* name;
        TFieldType type;
    };
    const Case cases[] = {
        {"char", TFieldType::ftString},
        {"VARCHAR", TFieldType::ftString},
        {"smallint", TFieldType::ftSmallint},
        {"int", TFieldType::ftInteger},
        {"tinyint", TFieldType::ftWord},
        {"Bit", TFieldType::ftBoolean},
        {"real", TFieldType::ftFloat},
        {"money", TFieldType::ftBCD},
        {"smallmoney", TFieldType::ftBCD},
        {"smalldatetime", TFieldType::ftDateTime},
        {"image", TFieldType::ftVarBytes},
        {"timestamp", TFieldType::ftVarBytes},
        {"nvarchar", TFieldType::ftWideString},
        {"bigint", TFieldType::ftLargeint},
        {"sql_variant", TFieldType::ftVariant},
        {"text", TFieldType::ftUnknown},
        {"uniqueidentifier", TFieldType::ftUnknown},
        {"", TFieldType::ftUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldTypeOfSqlType(QLatin1String(c.name)), c.type) << c.name;

    EXPECT_EQ(directionOfParamType(1), TParamDirection::pdInput);
    EXPECT_EQ(directionOfParamType(2), TParamDirection::pdInputOutput);
    EXPECT_EQ(directionOfParamType(5), TParamDirection::pdReturnValue);
    // The neighbours of the three known codes, and a negative one, must come out as pdUnknown and
    // not fall into the nearest direction.
    for (int other : {0, 3, 4, 6, -1})
        EXPECT_EQ(directionOfParamType(other), TParamDirection::pdUnknown) << other;
}

class ProcRunnerTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be tested here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        registerSumProcedure();
        runner.DBSQLConnection = &a();
        // Messages are collected instead of shown, so a refused call does not wait for a user and
        // the test can compare the exact text.
        runner.showMessage = [this](const QString& m) { messages << m; };
    }
    TndDMLSqlProcedure runner;
    // Starts empty in every test, because the framework builds a new fixture object for each one.
    // A test that makes several refused calls must clear it or expect the messages to add up.
    QStringList messages;
};
RZ_INSTANTIATE_DB_TEST(ProcRunnerTest);

TEST_P(ProcRunnerTest, ParamInfoComesFromTheServer)
{
    const QList<TParamInfo> info = runner.ParamInfo(QStringLiteral("TestRunnerSum"));
    // Three parameters give four entries: the return value takes index 0, so the n-th declared
    // parameter stands at index n.
    ASSERT_EQ(info.size(), 4);
    EXPECT_EQ(info[0].Name, QStringLiteral("@RETURN_VALUE"));
    EXPECT_EQ(info[0].Direction, TParamDirection::pdReturnValue);
    EXPECT_EQ(info[0].Precision, 10);
    EXPECT_EQ(info[1].Name, QStringLiteral("@a"));
    EXPECT_EQ(info[1].DataType, TFieldType::ftInteger);
    // @label is registered as "text" but is reported as a wide string, not as the ftUnknown that
    // fieldTypeOfSqlType gives for the name "text".
    EXPECT_EQ(info[3].DataType, TFieldType::ftWideString);
    EXPECT_EQ(info[3].ProcName, QStringLiteral("TestRunnerSum"));
}

// Binding is by position here, unlike ExecProcedureToDataSet, which binds by name. Were the names
// used, @b would receive 5 and @zz would match nothing; the result 5 + 7 = 12 shows they are
// ignored.
TEST_P(ProcRunnerTest, ExecProcedureBindsByPositionAndReturnsTheReturnValue)
{
    // Names are not used: the values go to @a and @b in order, whatever they are called.
    EXPECT_EQ(runner.ExecProcedure(QStringLiteral("TestRunnerSum"),
                                   {QStringLiteral("@b"), QStringLiteral("@zz")}, {5, 7}),
              12);
    // Missing values leave the procedure's defaults.
    EXPECT_EQ(runner.ExecProcedure(QStringLiteral("TestRunnerSum"), {}, {5}), 105);
    EXPECT_EQ(runner.ExecProcedure(QStringLiteral("TestRunnerNoParams"), {}, {}), 42);
    // Fewer names than values, or fewer values than parameters, is no reason for a refusal in this
    // method.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(ProcRunnerTest, ExecProcedureRunsARealProcedure)
{
    const QDateTime when(QDate(2024, 3, 20), QTime(10, 30));
    // The expected value is an optional holding 0: the procedure ran and returned 0, which is
    // different from an empty optional.
    EXPECT_EQ(
        runner.ExecProcedure(QStringLiteral("Stp_InsertLog"), {},
                             {QStringLiteral("runner"), 7, 3, when, QStringLiteral("t"), 1, 12}),
        std::optional<int>(0));
    // The row is read back through the connection, not the runner. The second value (7) must be in
    // userid and the seventh (12) in region_id, so a shift by one position would show.
    const db::Rows rows = a().query(QStringLiteral("SELECT type, userid, region_id FROM al_logs"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text(QStringLiteral("type")), QStringLiteral("runner"));
    EXPECT_EQ(rows[0].integer(QStringLiteral("userid")), 7);
    EXPECT_EQ(rows[0].integer(QStringLiteral("region_id")), 12);
}

TEST_P(ProcRunnerTest, ExecProcedureWithTooManyValuesRunsNothing)
{
    // Refused: no return value at all, which a caller tells apart from a real 0.
    EXPECT_EQ(runner.ExecProcedure(QStringLiteral("TestRunnerNoParams"), {}, {1}), std::nullopt);
    // Compared before the next refused call, which would add a second message to the list.
    EXPECT_EQ(messages, QStringList{TndDMLSqlProcedure::tooManyNamesMessage()});
    EXPECT_EQ(runner.ExecProcedure(QStringLiteral("TestRunnerSum"), {}, {1, 2, 3, 4}),
              std::nullopt);
}

// A missing procedure is reported by an exception, so a caller of ExecProcedure meets three
// outcomes: a value, an empty optional with a message, or a DbError.
TEST_P(ProcRunnerTest, UnknownProcedureIsADatabaseError)
{
    EXPECT_THROW(runner.ExecProcedure(QStringLiteral("NoSuchProcedure"), {}, {}), db::DbError);
}

TEST_P(ProcRunnerTest, ExecProcedureToDataSetShowsTheResultRows)
{
    // The target is already open on another query, so the call has to replace its columns as well
    // as its rows.
    DataSet target(a(), QStringLiteral("SELECT 1 AS old"));
    target.open();
    // Values follow the names, with or without the leading @: "@label" gets "sum" and "b" gets 3.
    // That leaves @a at its default, so the totals are 0 + 3 = 3 and twice that, 6.
    ASSERT_TRUE(runner.ExecProcedureToDataSet(QStringLiteral("TestRunnerSum"),
                                              {QStringLiteral("@label"), QStringLiteral("b")},
                                              {QStringLiteral("sum"), 3}, target));
    ASSERT_EQ(target.recordCount(), 2);
    EXPECT_EQ(target.text(QStringLiteral("label")), QStringLiteral("sum"));
    EXPECT_EQ(target.value(QStringLiteral("total")).toInt(), 3); // @a stays 0
    target.next();
    EXPECT_EQ(target.value(QStringLiteral("total")).toInt(), 6);

    // The server's own procedure, through the runner.
    ASSERT_TRUE(runner.ExecProcedureToDataSet(QStringLiteral("USP_SYS_GetProcInfo"),
                                              {QStringLiteral("@ProcName")},
                                              {QStringLiteral("Stp_InsertLog")}, target));
    EXPECT_EQ(target.recordCount(), 8);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(ProcRunnerTest, RefusedCallsShowTheirMessageAndLeaveTheTargetAlone)
{
    struct Case {
        QStringList names;
        QVariantList values;
        QString message;
    };
    // The cases separate the checks: 2 names with 3 values fail on the count alone; 4 names with 4
    // values agree in count but exceed the three parameters; the last two fit both limits and fail
    // on a name.
    const QList<Case> cases = {
        {{QStringLiteral("@a"), QStringLiteral("@b")},
         {1, 2, 3},
         TndDMLSqlProcedure::countMismatchMessage()},
        {{QStringLiteral("@a"), QStringLiteral("@b"), QStringLiteral("@label"),
          QStringLiteral("@x")},
         {1, 2, 3, 4},
         TndDMLSqlProcedure::tooManyNamesMessage()},
        {{QStringLiteral("@a"), QStringLiteral("@nosuch")},
         {1, 2},
         TndDMLSqlProcedure::unknownNameMessage(QStringLiteral("@nosuch"))},
        // The return value takes no value from the caller.
        {{QStringLiteral("@RETURN_VALUE")},
         {1},
         TndDMLSqlProcedure::unknownNameMessage(QStringLiteral("@RETURN_VALUE"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A fresh target for each case, so that a change made by one refused call cannot hide in
        // the next.
        DataSet target(a(), QStringLiteral("SELECT 1 AS old"));
        target.open();
        messages.clear();
        EXPECT_FALSE(runner.ExecProcedureToDataSet(QStringLiteral("TestRunnerSum"), c.names,
                                                   c.values, target));
        EXPECT_EQ(messages, QStringList{c.message});
        // The old column and its single row are still there, so the refusal comes before the
        // target is touched.
        EXPECT_TRUE(target.hasField(QStringLiteral("old")));
        EXPECT_EQ(target.recordCount(), 1);
    }
    EXPECT_EQ(TndDMLSqlProcedure::unknownNameMessage(QStringLiteral("@x")),
              QStringLiteral(" در پروسيجر وجود ندارد @x پارامتر "));
}
