/*
 * Checks that USP_SYS_GetProcInfo describes a stored procedure as one row for the return value,
 * followed by one row for each parameter. Each test makes the call through the connection from a()
 * and reads the rows by column name. The procedures asked about are a registered one,
 * USP_SYS_GetProcInfo itself, one that the test adds, and a name that is not registered.
 */
#include "db/connection.h"
#include "db/procedures.h"
#include "support/db_fixture.h"

using namespace rztest;

class ProcInfoTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(ProcInfoTest);

TEST_P(ProcInfoTest, ListsTheReturnValueFirstThenEveryParameterInOrder)
{
    const db::ProcResult r =
        a().call(QStringLiteral("USP_SYS_GetProcInfo"),
                 {{QStringLiteral("@ProcName"), QStringLiteral("Stp_InsertLog")}});
    // rows may refer into r, so r stays a named variable for as long as rows is read.
    const db::Rows& rows = r.rows();
    struct Expected {
        const char* name;
        int paramType;
        const char* typeName;
    };
    const Expected expected[] = {
        {"@RETURN_VALUE", 5, "int"}, {"@Type", 1, "nvarchar"},     {"@UserID", 1, "int"},
        {"@SystemID", 1, "int"},     {"@LogDate", 1, "datetime"},  {"@Target", 1, "nvarchar"},
        {"@St_online", 1, "int"},    {"@ThisRegion_id", 1, "int"},
    };
    // Asserted before the loop, which uses the row number as an index into expected.
    ASSERT_EQ(rows.size(), int(std::size(expected)));
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].text(QStringLiteral("ParamName")), QLatin1String(expected[i].name));
        EXPECT_EQ(rows[i].integer(QStringLiteral("ParamType")), expected[i].paramType);
        EXPECT_EQ(rows[i].text(QStringLiteral("Type_name")), QLatin1String(expected[i].typeName));
    }
    EXPECT_EQ(rows[0].integer(QStringLiteral("Precision")), 10);
    for (const char* column : {"Precision", "Length", "Scale"})
        EXPECT_GE(rows.columnIndex(QLatin1String(column)), 0) << column;
}

TEST_P(ProcInfoTest, NamesCompareWithoutCaseAndWithTheOwnerPrefix)
{
    for (const char* name : {"usp_sys_getprocinfo", "dbo.USP_SYS_GetProcInfo"}) {
        const db::ProcResult r = a().call(QStringLiteral("USP_SYS_GetProcInfo"),
                                          {{QStringLiteral("@ProcName"), QLatin1String(name)}});
        // The procedure is asked about itself: index 0 is the return value and index 1 its single
        // parameter.
        ASSERT_EQ(r.rows().size(), 2) << name;
        EXPECT_EQ(r.rows()[1].text(QStringLiteral("ParamName")), QStringLiteral("@ProcName"));
    }
}

TEST_P(ProcInfoTest, OutputParametersAreInputOutputAndAnUnknownProcedureHasNoRows)
{
    // Only the parameter list matters, so the body is empty. The fourth value, true, makes @out an
    // output parameter, which shows below as ParamType 2, where a plain input has 1.
    db::procedures().add(
        {QStringLiteral("TestProcInfoOutputs"),
         {{QStringLiteral("@in"), QStringLiteral("bigint"), QVariant()},
          {QStringLiteral("@out"), QStringLiteral("numeric"), QVariant(), true},
          {QStringLiteral("@odd"), QStringLiteral("uniqueidentifier"), QVariant()}},
         [](db::Connection&, db::ProcCall&) {}});
    const db::Rows rows =
        a().call(QStringLiteral("USP_SYS_GetProcInfo"),
                 {{QStringLiteral("@ProcName"), QStringLiteral("TestProcInfoOutputs")}})
            .rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].text(QStringLiteral("Type_name")), QStringLiteral("bigint"));
    EXPECT_EQ(rows[2].integer(QStringLiteral("ParamType")), 2);
    EXPECT_EQ(rows[2].text(QStringLiteral("Type_name")), QStringLiteral("numeric"));
    EXPECT_EQ(rows[3].text(QStringLiteral("Type_name")), QStringLiteral("uniqueidentifier"));

    // An unknown name must give an empty row set, not an error.
    EXPECT_TRUE(a().call(QStringLiteral("USP_SYS_GetProcInfo"),
                         {{QStringLiteral("@ProcName"), QStringLiteral("NoSuchProcedure")}})
                    .rows()
                    .isEmpty());
}
