// Offline update files: the line scrambler, reading a file, running its batches on both
// backends, and the window on real widgets.
#include "core/session.h"
#include "db/connection.h"
#include "exchange/files/offline_data.h"
#include "exchange/files/offline_data_form.h"
#include "exchange/site/error_texts.h"
#include "platform/codepage.h"
#include "support/db_fixture.h"
#include "support/modal_answer.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <gtest/gtest.h>

using namespace exchange;

namespace
{

// Writes the lines scrambled, each ended by CR LF.
void writeOfl(const QString& path, const QStringList& lines,
              const THashCode& hash = THashCode(THashCode::kDefaultShift))
{
    QByteArray bytes;
    // The line ends are added after the scrambling and stay readable, so the file can be split
    // into lines before any of them is decoded.
    for (const QString& line : lines)
        bytes += hash.EncodeLine(platform::toWindows1256(line)) + "\r\n";
    // Opening for writing empties an existing file, so a test can call this again with the same
    // path. The file is closed when `f` goes out of scope, before the caller reads it.
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(OfflineHash, ShiftsEachByteAndReverses)
{
    // Encoding subtracts the shift from each byte modulo 256 and reverses the line. With 37, 'A'
    // (0x41) becomes 0x1C and 'B' becomes 0x1D, so "AB" is stored as 1D 1C. In the wrapping case
    // 0x01 becomes 0xDC and 0x24 becomes 0xFF, stored as FF DC.
    const THashCode hash(37);
    struct Case {
        QByteArray plain, scrambled;
    } cases[] = {
        {"", ""},
        {"A", QByteArray(1, char(0x41 - 37))},
        {"AB", QByteArray("\x1d\x1c", 2)},
        // Below the shift the code wraps around past 0.
        {QByteArray("\x01\x24", 2), QByteArray("\xff\xdc", 2)},
        {QByteArray("\xff", 1), QByteArray("\xda", 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash.EncodeLine(c.plain), c.scrambled) << c.plain.toHex().constData();
        EXPECT_EQ(hash.DecodeLine(c.scrambled), c.plain) << c.plain.toHex().constData();
    }
    // All 256 byte values have to survive the round trip, also with shift 0, where only the
    // reversal is left, and with a shift larger than a byte.
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every += char(b);
    for (int shift : {0, 1, 37, 255, 256 + 5})
        EXPECT_EQ(THashCode(shift).DecodeLine(THashCode(shift).EncodeLine(every)), every) << shift;
}

TEST(OfflineHash, DefaultShiftKeepsTextClearOfLineEnds)
{
    // A tab, printable ASCII and the upper half of the code page (the Persian letters).
    QByteArray text("\t");
    // A byte that lies exactly the shift above 0x0A or 0x0D would turn into a line end and cut its
    // line in two. With shift 37 that would hit '/' (0x2F) and '2' (0x32), so the default shift
    // must put both line ends on codes that text does not use. 0x7F is left out as a control code.
    for (int b = 0x20; b < 0x100; ++b)
        if (b != 0x7f) text += char(b);
    const QByteArray scrambled = THashCode(THashCode::kDefaultShift).EncodeLine(text);
    EXPECT_FALSE(scrambled.contains('\n'));
    EXPECT_FALSE(scrambled.contains('\r'));
}

TEST(OfflineFileRead, RefusesMissingShortAndForeignFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ofl"));
    // Nothing has been written to this path yet.
    EXPECT_EQ(readOfflineFile(path, THashCode(THashCode::kDefaultShift)).error,
              QStringLiteral("فايل وجود ندارد"));

    // The header is valid here, but a header and a number without any body count as an empty file.
    writeOfl(path, {QStringLiteral("FILELOG header"), QStringLiteral("3")});
    EXPECT_EQ(readOfflineFile(path, THashCode(THashCode::kDefaultShift)).error,
              QStringLiteral("فايل خالي است"));

    // Long enough, but the first line lacks the FILELOG marker.
    writeOfl(path, {QStringLiteral("HEADER"), QStringLiteral("3"), QStringLiteral("GO")});
    EXPECT_EQ(readOfflineFile(path, THashCode(THashCode::kDefaultShift)).error,
              QStringLiteral("محتواي فايل نا مناسب است"));
    // Another shift reads the same file as foreign.
    writeOfl(path, {QStringLiteral("FILELOG x"), QStringLiteral("3"), QStringLiteral("GO")});
    // One step off in the shift turns each letter into its neighbour, 'F' into 'G', so the marker
    // is not found.
    EXPECT_EQ(readOfflineFile(path, THashCode(THashCode::kDefaultShift + 1)).error,
              QStringLiteral("محتواي فايل نا مناسب است"));
}

TEST(OfflineFileRead, UnscramblesTheBodyAndReadsTheHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ofl"));
    // The title follows FILELOG without a separator, and the second line holds the file's number.
    writeOfl(path, {QStringLiteral("FILELOGبروز رساني منطقه ۱"), QStringLiteral("x12"),
                    QStringLiteral("insert into t values (1, 'يك')"), QStringLiteral("go")});
    int steps = 0;
    const OfflineFile f =
        readOfflineFile(path, THashCode(THashCode::kDefaultShift), [&](int, int count) {
            ++steps;
            EXPECT_EQ(count, 4);
        });
    ASSERT_TRUE(f.error.isEmpty()) << f.error.toStdString();
    // Persian digits have no Windows-1256 code: the writer put '?' for them.
    EXPECT_EQ(f.header, QStringLiteral("بروز رساني منطقه ?"));
    // An unreadable number gives 0 and does not make the file invalid.
    EXPECT_EQ(f.number, 0); // not a number
    // The header and number lines stay in the list, so the first body line has index 2. The line
    // numbers in the run log count from the same start.
    ASSERT_EQ(f.lines.size(), 4);
    EXPECT_EQ(f.lines[2], QStringLiteral("insert into t values (1, 'يك')"));
    EXPECT_EQ(f.lines[3], QStringLiteral("go"));
    EXPECT_EQ(steps, 3); // lines 1 to the last
}

TEST(OfflineFileLines, KindsAndSectionTitles)
{
    // GO is recognised in any letter case and with blanks around it, but it must stand alone: with
    // a semicolon the line is an ordinary statement.
    EXPECT_EQ(offlineLineKind(QStringLiteral("  gO \t")), OfflineLineKind::Go);
    EXPECT_EQ(offlineLineKind(QStringLiteral("GO;")), OfflineLineKind::Statement);
    // The section marker also counts behind the dashes of an SQL comment.
    EXPECT_EQ(offlineLineKind(QStringLiteral("--SECTIONLOGواحدها")), OfflineLineKind::Section);
    EXPECT_EQ(offlineSectionTitle(QStringLiteral("SECTIONLOGواحدها")), QStringLiteral("واحدها"));
    // Titles are cut at 200 characters; this one has 300.
    EXPECT_EQ(offlineSectionTitle(QStringLiteral("SECTIONLOG") + QString(300, u'x')).size(), 200);
}

namespace
{

// Gives each test an empty table t_ofl. Its primary key lets a repeated id make a batch fail, and
// ids() shows which batches were kept.
class OfflineRunTest : public rztest::DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        a().exec(QStringLiteral("CREATE TABLE t_ofl (id INTEGER PRIMARY KEY, name VARCHAR(50))"));
    }
    QStringList ids()
    {
        QStringList out;
        for (const QVariantList& row :
             a().query(QStringLiteral("SELECT id FROM t_ofl ORDER BY id")).values)
            out << row[0].toString();
        return out;
    }
    OfflineRunResult run(const QStringList& body, QStringList* log)
    {
        // Two filler lines take the place of the header and the number, so the first line of
        // `body` has index 2. The runner does not check the header text, and these lines never
        // reach the database.
        QStringList lines{QStringLiteral("scrambled"), QStringLiteral("1")};
        lines += body;
        foundation::Session admin;
        // Without this flag runOfflineFile refuses the whole file.
        admin.IsAdmin = true;
        return runOfflineFile(a(), admin, lines, [log](const QString& t) { *log << t; });
    }
};
RZ_INSTANTIATE_DB_TEST(OfflineRunTest);

} // namespace

TEST_P(OfflineRunTest, RunsBatchesAndLogsTheFailingOne)
{
    QStringList log;
    const OfflineRunResult r = run(
        {
            QStringLiteral("SECTIONLOGواحدها"),
            QStringLiteral("insert into t_ofl values (1, 'a');"), // 3
            QStringLiteral("insert into t_ofl values (2, 'b')"),
            QStringLiteral(" Go "), // 5: one batch of two statements
            QStringLiteral("insert into t_ofl values (3, 'c');"),
            QStringLiteral("insert into t_ofl values (1, 'dup')"), // fails: the whole batch goes
            QStringLiteral("GO"),                                  // 8
            QStringLiteral("set identity_insert t_ofl on;"),
            QStringLiteral("insert into t_ofl values (4, 'd');"),
            QStringLiteral("set identity_insert t_ofl off"),
            QStringLiteral("go"), // 12
            QStringLiteral("insert into t_ofl values (5, 'e')"),
            QStringLiteral("SECTIONLOGرها شده"), // discards the unfinished batch
            QStringLiteral("GO"),
            QStringLiteral("insert into t_ofl values (6, 'f')"), // after the last GO: not run
        },
        &log);
    EXPECT_TRUE(r.failed);
    // The batches end at indexes 5, 8 and 12. The one that fails in the database is counted too;
    // the GO after the second section has nothing left to run and is not.
    EXPECT_EQ(r.batches, 3);
    // Row 3 goes with the duplicate in its batch, 5 is dropped by the section line and 6 has no
    // closing GO. Row 4 arrives although t_ofl has no identity column, so the identity_insert
    // lines do not make their batch fail.
    EXPECT_EQ(ids(), QStringList({"1", "2", "4"}));
    // Must stop the test when the log is short, since the checks below index into it.
    ASSERT_GE(log.size(), 8);
    EXPECT_EQ(log[0], QStringLiteral("----------------------"));
    EXPECT_EQ(log[1], QStringLiteral("واحدها"));
    // The number is the index of the GO that closes the failed batch, not of the statement at
    // fault.
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("خطا در اجراي دستور : 8 : ")))
        << log[3].toStdString();
    EXPECT_EQ(log[5], QStringLiteral("رها شده"));
    EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("دستورهاي پس از آخرين GO اجرا نشد"));
    EXPECT_EQ(log.last(), QStringLiteral("دريافت اطلاعات تمام شد"));
}

TEST_P(OfflineRunTest, RefusesTransactionControlAndSmuggledStatements)
{
    QStringList log;
    const OfflineRunResult r = run(
        {
            QStringLiteral(
                "insert into t_ofl values (1, 'a'); commit; insert into t_ofl values (2, 'b')"),
            QStringLiteral("GO"),
            QStringLiteral("insert into t_ofl values (3, 'x'' ; delete from t_ofl; --')"),
            QStringLiteral("GO"),
        },
        &log);
    EXPECT_TRUE(r.failed);
    // The batch with the commit is refused before anything of it runs, so neither row 1 nor row 2
    // exists and it is not counted, unlike a batch that fails in the database.
    EXPECT_EQ(r.batches, 1);
    EXPECT_EQ(ids(), QStringList({"3"}));
    // The doubled quote keeps the literal open, so the semicolons, the delete and the dashes are
    // stored as text. Splitting at each semicolon without following the quotes would have run the
    // delete.
    EXPECT_EQ(a().scalar(QStringLiteral("SELECT name FROM t_ofl")).toString(),
              QStringLiteral("x' ; delete from t_ofl; --"));
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("خطا در اجراي دستور : 3 : ")))
        << log[0].toStdString();
}

TEST_P(OfflineRunTest, WindowReadsAndRunsAFileForTheAdministratorOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ofl"));
    writeOfl(path, {QStringLiteral("FILELOGنسخه ۲ داده ها"), QStringLiteral("7"),
                    QStringLiteral("insert into t_ofl values (10, 'يك')"), QStringLiteral("GO")});
    // Moves the data folder into the temporary directory, so that the dump and the logs are
    // written there and go away with it.
    qputenv("REZARORUZU_DATA", dir.filePath(QStringLiteral("data")).toUtf8());

    foundation::Session user;
    {
        TFrmGetOfflineData form(a(), user, nullptr, THashCode(THashCode::kDefaultShift));
        // The form lives on the stack; deleting itself on close would free memory it does not own.
        form.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_FALSE(form.btnChoose->isEnabled());
        EXPECT_FALSE(form.btnRun->isEnabled());
        // The rule is the logic's, not only the button's: a file handed to the window of
        // another user neither loads nor runs.
        QString refused;
        // The answer has to be set up before the call, because the message box blocks LoadFile
        // until it is closed.
        answerNextModal([&](QWidget* w) {
            refused = dialogText(w);
            w->close();
        });
        EXPECT_FALSE(form.LoadFile(path));
        EXPECT_EQ(refused, QStringLiteral("اجراي فايل بروز رساني فقط براي مدير سيستم مجاز است"));
        EXPECT_FALSE(form.RunFile());
        QStringList log;
        // The runner checks the session itself, so calling it without the window gets no further.
        EXPECT_TRUE(runOfflineFile(a(), user,
                                   {QStringLiteral("x"), QStringLiteral("1"),
                                    QStringLiteral("insert into t_ofl values (9, 'a')"),
                                    QStringLiteral("GO")},
                                   [&](const QString& t) { log << t; })
                        .failed);
        EXPECT_TRUE(ids().isEmpty());
    }
    foundation::Session admin;
    admin.IsAdmin = true;
    TFrmGetOfflineData form(a(), admin, nullptr, THashCode(THashCode::kDefaultShift));
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    EXPECT_TRUE(form.btnChoose->isEnabled());

    QString shown;
    answerNextModal([&](QWidget* w) {
        shown = dialogText(w);
        w->close();
    });
    EXPECT_FALSE(form.LoadFile(dir.filePath(QStringLiteral("missing.ofl"))));
    EXPECT_EQ(shown, QStringLiteral("فايل وجود ندارد"));
    // A failed load leaves the run button disabled; only a loaded file enables it.
    EXPECT_FALSE(form.btnRun->isEnabled());

    ASSERT_TRUE(form.LoadFile(path));
    EXPECT_TRUE(form.btnRun->isEnabled());
    EXPECT_EQ(form.edtFile->text(), path);
    // Loading already puts the file's title and a rule into the log, before anything is run. The
    // Persian digit in the title was lost when the file was written.
    EXPECT_TRUE(form.mmoLog->toPlainText().startsWith(QStringLiteral("نسخه ? داده ها\n-----")));
    // The administrator gets the unscrambled text in the data folder.
    QFile dump(dir.filePath(QStringLiteral("data/a.sql")));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dump.readAll())
                    .contains(QStringLiteral("insert into t_ofl values (10, 'يك')")));

    form.btnRun->click();
    EXPECT_FALSE(form.LastRunFailed());
    EXPECT_EQ(ids(), QStringList({"10"}));
    // The count ends at the file's last line.
    EXPECT_EQ(form.lblLine->text(), QStringLiteral("خط 4 از 4"));
    EXPECT_EQ(form.progress->value(), form.progress->maximum());
    EXPECT_TRUE(form.mmoLog->toPlainText().endsWith(QStringLiteral("دريافت اطلاعات تمام شد")));
    {
        // Persian lines read right to left, whatever they begin with.
        const QTextOption o = form.mmoLog->document()->defaultTextOption();
        EXPECT_EQ(o.textDirection(), Qt::RightToLeft);
        EXPECT_EQ(o.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    qunsetenv("REZARORUZU_DATA");
}

TEST_P(OfflineRunTest, WindowTellsAFailureInPersianAndCountsToTheLastLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.ofl"));
    // Eleven lines with four batches, of which only the second fails: its insert names a column
    // the table does not have.
    writeOfl(path, {QStringLiteral("FILELOGنسخه ۳"), QStringLiteral("7"),
                    QStringLiteral("insert into t_ofl values (20, 'a')"), QStringLiteral("GO"),
                    QStringLiteral("insert into t_ofl (id, no_col) values (21, 'b')"),
                    QStringLiteral("GO"), QStringLiteral("SECTIONLOGبخش دوم"),
                    QStringLiteral("insert into t_ofl values (22, 'c')"), QStringLiteral("GO"),
                    QStringLiteral("insert into t_ofl values (23, 'd')"), QStringLiteral("GO")});
    qputenv("REZARORUZU_DATA", dir.filePath(QStringLiteral("data")).toUtf8());
    foundation::Session admin;
    admin.IsAdmin = true;
    TFrmGetOfflineData form(a(), admin, nullptr, THashCode(THashCode::kDefaultShift));
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    ASSERT_TRUE(form.LoadFile(path));
    QTest::mouseClick(form.btnRun, Qt::LeftButton);
    EXPECT_TRUE(form.LastRunFailed());
    // A failed batch does not stop the run: the batch after it in the next section and the one
    // after that are both kept.
    EXPECT_EQ(ids(), QStringList({"20", "22", "23"}));
    // The label counts lines from 1 and includes the header and the number, while the error below
    // gives the index from 0: the GO of the failed batch is the sixth line and is reported as 5.
    EXPECT_EQ(form.lblLine->text(), QStringLiteral("خط 11 از 11"));
    EXPECT_EQ(form.progress->value(), form.progress->maximum());
    const QString log = form.mmoLog->toPlainText();
    EXPECT_TRUE(
        log.contains(QStringLiteral("خطا در اجراي دستور : 5 : ستون no_col در پايگاه داده نيست")))
        << log.toStdString();
    // The column name does appear in the log, so this check has to let such a name pass and catch
    // only English wording.
    EXPECT_FALSE(holdsEnglish(log)) << log.toStdString();
    // The database's own words are kept in the transfer log.
    QFile detail(dir.filePath(QStringLiteral("data/transfer_logs/errors.log")));
    ASSERT_TRUE(detail.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(detail.readAll()).contains(QStringLiteral("no_col")));
    qunsetenv("REZARORUZU_DATA");
}
