/*
 * Checks how letter numbers are put into text and how they are drawn from the counter table. The
 * first test needs no database. The others insert counter rows with counter(), draw through
 * drawLetterNumber() and compare status, text and the serial left in the table. The last two run
 * two connections at once, to show that the counter hands out each number once, also when direct
 * draws compete with the numbering procedure.
 */
#include "db/db_error.h"
#include "letters_fixture.h"
#include "server/letters/letter_numbers.h"

#include <QSet>
#include <thread>

using namespace rztest;
using server::LetterNumberDraw;

// The text is prefix, blank, number, blank, then suffix and blank. An empty prefix or suffix drops
// its own blank too, so number 5 alone gives "5 " with one trailing blank. A prefix of one blank
// still gets its separator, hence two blanks before the 3. The comparison is made on UTF-8 bytes,
// so a lost or extra blank fails.
TEST(LetterNumberText, IsByteExactWithItsTrailingBlank)
{
    struct Case {
        const char* prefix;
        qint64 number;
        const char* suffix;
        const char* text;
    } cases[] = {
        {"", 5, "", "5 "},
        {"", 100, "", "100 "},
        {"ب/1301", 42, "", "ب/1301 42 "},
        {"", 7, "الف", "7 الف "},
        {"پ", 12, "س", "پ 12 س "},
        {" ", 3, "", "  3 "}, // a blank prefix is a prefix
    };
    for (const Case& k : cases)
        EXPECT_EQ(server::formatLetterNumber(QString::fromUtf8(k.prefix), k.number,
                                             QString::fromUtf8(k.suffix))
                      .toUtf8(),
                  QByteArray(k.text))
            << k.text;
}

class LetterNumbersTest : public LettersDbTest
{
public:
    // The settings are QVariants so that a test can store NULL in them, which the cases below
    // treat differently from a plain value.
    void counter(int region, int system, int allSystems, const QVariant& automatic,
                 const QVariant& prefix, const QVariant& serial, const QVariant& step,
                 const QVariant& limit, const QVariant& suffix)
    {
        a().exec(
            QStringLiteral(
                "INSERT INTO al_letter_mng (region_id, system_id, all_systems, automatic, "
                "pishnevis, serial, step, \"limit\", pasnevis) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {region, system, allSystems, automatic, prefix, serial, step, limit, suffix});
    }
    qint64 serial(int region, int system = 7)
    {
        return a()
            .scalar(QStringLiteral(
                        "SELECT serial FROM al_letter_mng WHERE region_id = ? AND system_id = ?"),
                    {region, system})
            .toLongLong();
    }
};
RZ_INSTANTIATE_DB_TEST(LetterNumbersTest);

TEST_P(LetterNumbersTest, CounterGivesNumbersUpToItsLimit)
{
    // A step of 0 counts as one, so 99 goes to 100. The limit itself may still be given out, and
    // only the next draw, which would be 101, is refused.
    counter(1301, 7, 0, 1, QString(), 99, 0, 100, QString());
    LetterNumberDraw d = server::drawLetterNumber(a(), 1301);
    EXPECT_EQ(d.status, LetterNumberDraw::Given);
    EXPECT_EQ(d.text, QStringLiteral("100 "));
    EXPECT_EQ(serial(1301), 100);
    d = server::drawLetterNumber(a(), 1301);
    EXPECT_EQ(d.status, LetterNumberDraw::LimitReached);
    EXPECT_TRUE(d.text.isEmpty());
    // The refused draw leaves the serial at the limit and does not move it past.
    EXPECT_EQ(serial(1301), 100);
}

TEST_P(LetterNumbersTest, CounterRowsAndSettings)
{
    // The number drawn is serial plus step, and it becomes the new serial: 10 and 5 give 15. An
    // empty serial starts from 0, and an empty or negative step counts as one, so 4 with step -3
    // gives 5. An empty limit means no number at all, not an unlimited counter.
    struct Case {
        const char* name;
        QVariant automatic, serial, step, limit;
        LetterNumberDraw::Status status;
        const char* text;
        qint64 serialAfter;
    } cases[] = {
        {"step 5", 1, 10, 5, 1000, LetterNumberDraw::Given, "ب 15 س ", 15},
        {"empty serial and step", 1, QVariant(), QVariant(), 1000, LetterNumberDraw::Given,
         "ب 1 س ", 1},
        {"negative step counts as one", 1, 4, -3, 1000, LetterNumberDraw::Given, "ب 5 س ", 5},
        {"empty limit refuses", 1, 0, 1, QVariant(), LetterNumberDraw::LimitReached, "", 0},
        {"not automatic", 0, 3, 1, 1000, LetterNumberDraw::NotAutomatic, "", 3},
        {"automatic empty", QVariant(), 3, 1, 1000, LetterNumberDraw::NotAutomatic, "", 3},
    };
    for (const Case& k : cases) {
        // Each case needs to be the sole counter row, since serial() and the draw would otherwise
        // meet the rows of earlier cases.
        a().exec(QStringLiteral("DELETE FROM al_letter_mng"));
        counter(1301, 7, 0, k.automatic, QStringLiteral("ب"), k.serial, k.step, k.limit,
                QStringLiteral("س"));
        const LetterNumberDraw d = server::drawLetterNumber(a(), 1301);
        EXPECT_EQ(d.status, k.status) << k.name;
        EXPECT_EQ(d.text, QString::fromUtf8(k.text)) << k.name;
        EXPECT_EQ(serial(1301), k.serialAfter) << k.name;
    }
    a().exec(QStringLiteral("DELETE FROM al_letter_mng"));
    // A missing row has its own status, apart from a row that is there but not automatic.
    EXPECT_EQ(server::drawLetterNumber(a(), 1301).status, LetterNumberDraw::NoCounter);
}

TEST_P(LetterNumbersTest, AllSystemsRowWinsAndOtherSystemsAreNotUsed)
{
    // The draw takes no system argument. A row of system 5 is passed over, while one of system 7
    // is used.
    counter(1301, 5, 0, 1, QStringLiteral("five"), 50, 1, 1000, QString());
    EXPECT_EQ(server::drawLetterNumber(a(), 1301).status, LetterNumberDraw::NoCounter);
    counter(1301, 7, 0, 1, QStringLiteral("seven"), 70, 1, 1000, QString());
    EXPECT_EQ(server::drawLetterNumber(a(), 1301).text, QStringLiteral("seven 71 "));
    // Once flagged for all systems, the row of system 5 goes before the row of system 7: it moves
    // from 50 to 51 and the other stays at 71.
    a().exec(QStringLiteral("UPDATE al_letter_mng SET all_systems = 1 WHERE system_id = 5"));
    EXPECT_EQ(server::drawLetterNumber(a(), 1301).text, QStringLiteral("five 51 "));
    EXPECT_EQ(serial(1301, 7), 71);
    // The all-systems flag does not reach across regions, so 1302 still has no counter.
    EXPECT_EQ(server::drawLetterNumber(a(), 1302).status, LetterNumberDraw::NoCounter);
}

TEST_P(LetterNumbersTest, TwoConnectionsNeverReceiveOneNumber)
{
    counter(1301, 7, 0, 1, QStringLiteral("ن"), 0, 1, 100000, QString());
    constexpr int kEach = 200;
    // Both vectors get their size before the threads start and each thread writes only to its own
    // slot, so no lock is needed.
    std::vector<QStringList> got(2);
    std::vector<std::string> errors(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // An exception that leaves a thread function ends the whole process, so a database
            // error is kept as text and checked after the join.
            try {
                auto c = database().connect();
                for (int i = 0; i < kEach; ++i)
                    got[t] << server::drawLetterNumber(*c, 1301).text;
            } catch (const db::DbError& e) {
                errors[t] = e.text().toStdString();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(errors, std::vector<std::string>(2));
    QSet<QString> all;
    for (const QStringList& g : got)
        for (const QString& s : g) {
            // A draw that fails gives an empty text, which would otherwise count as one more
            // distinct entry in the set.
            EXPECT_FALSE(s.isEmpty());
            all.insert(s);
        }
    // 400 different texts show that no number was given twice, and a serial of 400 that none was
    // skipped.
    EXPECT_EQ(all.size(), 2 * kEach);
    EXPECT_EQ(serial(1301), 2 * kEach);
}

TEST_P(LetterNumbersTest, HandAndBatchNumberingShareTheCounter)
{
    counter(1301, 7, 0, 1, QString(), 0, 1, 100000, QString());
    constexpr int kEach = 150;
    QList<qint64> heads;
    // The headers are all in place before the threads start, so the two sides compete for the
    // counter and not over the test data.
    for (int i = 0; i < kEach; ++i) {
        const qint64 h = addHeader(9001 + i, 1301);
        addRow(h, 501, 1, 201, 2, 12, firstDay(), lastDay(), 1, true);
        heads << h;
    }
    QStringList byHand;
    int numbered = 0;
    std::string error;
    std::thread batch([&] {
        try {
            auto c = database().connect();
            for (qint64 h : heads)
                numbered += c->call(QStringLiteral("Usp_Sign_head_Get_Next_Letter"),
                                    {{"@Hid", h}, {"@region_id", 1301}, {"@returned_value", 0}})
                                .output("@returned_value")
                                .toInt();
        } catch (const db::DbError& e) {
            error = e.text().toStdString();
        }
    });
    // The hand side draws on a connection of its own while the batch thread uses another, so the
    // two really meet in the database.
    auto c = database().connect();
    for (int i = 0; i < kEach; ++i)
        byHand << server::drawLetterNumber(*c, 1301).text;
    // numbered and error belong to the batch thread until this join, and may be read only after
    // it.
    batch.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(numbered, kEach);
    // Texts drawn by hand are stored in no header, so they are joined with the stored letter
    // numbers. 150 of each must give 300 different texts.
    QSet<QString> all(byHand.begin(), byHand.end());
    const db::Rows stored = a().query(QStringLiteral("SELECT letterno FROM b_significations_head"));
    for (int i = 0; i < stored.size(); ++i)
        all.insert(stored.value(i, 0).toString());
    EXPECT_EQ(all.size(), 2 * kEach);
    EXPECT_EQ(serial(1301), 2 * kEach);
}
