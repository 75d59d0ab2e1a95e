/*
 * Checks how database errors become the Persian text shown to users, and how named parameters are
 * read. The formatting goes through the registered procedure getErrorDesc, so one test replaces
 * that procedure with a failing one to reach the fallback.
 */
#include "db/connection.h"
#include "db/db_error.h"
#include "db/error_text.h"
#include "db/parameters.h"
#include "support/db_fixture.h"

using namespace rztest;

class ErrorTextTest : public DbTest
{
};
RZ_INSTANTIATE_DB_TEST(ErrorTextTest);

TEST_P(ErrorTextTest, DescribesARealConstraintError)
{
    a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (1, 'a')"));
    try {
        a().exec(QStringLiteral("INSERT INTO p_states (id, name) VALUES (1, 'b')"));
        FAIL();
    } catch (const db::DbError& e) {
        QString out;
        // The text is both returned and written to out, and the two must agree.
        const QString text = db::FormatExceptionDbError(a(), e, out);
        EXPECT_EQ(text, out);
        EXPECT_TRUE(text.startsWith(QStringLiteral("خطا در بروز رساني پايگاه داده  : ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("تكراري")));
    }
}

TEST_P(ErrorTextTest, MessageWithQuoteReachesTheServerIntact)
{
    // The quotes would end an SQL literal early if the message were pasted into a statement.
    const QString msg = QStringLiteral("column 'x' of 'y' is odd");
    EXPECT_EQ(db::FormatDbErrorText(a(), msg),
              QStringLiteral("خطا در بروز رساني پايگاه داده  : ") + msg);
}

TEST_P(ErrorTextTest, MissingServerFunctionFallsBackToRawMessage)
{
    db::ProcedureRegistry none;
    const db::Procedure* saved = db::procedures().find(QStringLiteral("getErrorDesc"));
    ASSERT_NE(saved, nullptr);
    // Copied by value, because adding a procedure of the same name may replace the entry that
    // saved points to.
    const db::Procedure copy = *saved;
    db::procedures().add({copy.name, copy.params, [](db::Connection&, db::ProcCall&) {
                              throw db::DbError(
                                  QStringLiteral("Cannot find either column \"dbo\""));
                          }});
    // The fallback prefix has one space before the colon, the normal one has two, so the two paths
    // can be told apart.
    EXPECT_EQ(db::FormatDbErrorText(a(), QStringLiteral("raw")),
              QStringLiteral("خطا در بروز رساني پايگاه داده : raw"));
    // The registry outlives this test; without this step later tests would still meet the throwing
    // procedure.
    db::procedures().add(copy);
}

TEST_P(ErrorTextTest, ParameterReadsTrimTheName)
{
    a().exec(QStringLiteral(
        "INSERT INTO al_parameters (paramname, paramvalue) VALUES ('THISYEAR', '6')"));
    EXPECT_EQ(db::GetParameterValue(a(), QStringLiteral("  THISYEAR \t")), QStringLiteral("6"));
    EXPECT_EQ(db::GetParameterValue(a(), QStringLiteral("NOPE")), QString());
    EXPECT_EQ(db::ParameterValue(a(), QStringLiteral("THISYEAR")), QStringLiteral("6"));
}
