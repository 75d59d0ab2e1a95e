// The files the exchange writes with personal data are their user's alone, whatever the umask.

#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/demo_personnel_file.h"
#include "exchange/files/export_fields.h"
#include "exchange/files/import_schema_form.h"
#include "platform/private_files.h"
#include "server/demo/demo_data_import.h"
#include "support/db_fixture.h"
#include "support/demo_session.h"
#include "support/file_mode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

namespace
{

using rztest::modeOf;

// Each test gets a directory of its own and runs under umask 022. A file created with the usual
// 0666 then comes out as 0644, so a mode of 0600 has to come from the code that wrote it.
class PrivateExportsTest : public rztest::DemoDbTest
{
protected:
    void SetUp() override
    {
        rztest::DemoDbTest::SetUp();
        // umask belongs to the whole process and returns the old mask, which TearDown puts back so
        // that later tests do not inherit 022.
        m_umask = ::umask(022);
        // The counter is static, so it goes on rising across fixture objects and parameter values:
        // exports_1, exports_2 and so on.
        dir = rztest::testTempDir() + QStringLiteral("/exports_%1").arg(++counter);
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        ::umask(m_umask);
        rztest::DemoDbTest::TearDown();
    }
    QString dir;
    static inline int counter = 0;

private:
    mode_t m_umask = 022;
};
RZ_INSTANTIATE_DB_TEST(PrivateExportsTest);

} // namespace

TEST_P(PrivateExportsTest, ExportedPersonnelFilesAreTheUsersAlone)
{
    const QString dat = dir + QStringLiteral("/personnel.dat");
    ASSERT_TRUE(exchange::writePersonnelDatOf(a(), dat));
    EXPECT_EQ(modeOf(dat), 0600);

    // An export over a file another account could read leaves it the user's alone.
    const QString exported = dir + QStringLiteral("/export.dat");
    {
        QFile old(exported);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // 0666 without the bits of 022 is 0644. This has to hold first, or the 0600 below would not
    // show that the export tightened an existing file.
    ASSERT_EQ(modeOf(exported), 0644);
    exchange::ExportTableToDat(a(), rztest::demo::kRegion, server::kDemoPersonnelMapId, QString(),
                               exported, rztest::demo::kRegion);
    // The old content was three bytes, so a larger size shows that the export wrote its own.
    EXPECT_GT(QFileInfo(exported).size(), 3);
    EXPECT_EQ(modeOf(exported), 0600);
}

// The import layout's sheet goes to the program's own temporary folder, not to a fixed name in
// the shared one.
TEST_P(PrivateExportsTest, TheLayoutSheetIsWrittenInThePrivateFolder)
{
    foundation::Session s = rztest::demoSession();
    s.a = &a();
    exchange::TImportSchemaFrm form(a(), s);
    // The form lives on the stack, so closing it must not delete it.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(form.spreadsheetFolder, platform::privateTempFolder());
    QString opened;
    // The hook takes the path the form would open, which the checks below then examine.
    form.openFile = [&](const QString& path) { opened = path; };
    form.OpenSchemas();
    QTest::mouseClick(form.btnExcel, Qt::LeftButton);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(QFileInfo(opened).absolutePath(), platform::privateTempFolder());
    EXPECT_NE(QFileInfo(opened).absolutePath(), QDir::tempPath());
    EXPECT_EQ(modeOf(QFileInfo(opened).absolutePath()), 0700);
    EXPECT_EQ(modeOf(opened), 0600);
}
