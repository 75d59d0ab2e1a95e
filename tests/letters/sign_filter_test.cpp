/*
 * Tests the letter filter from the typed criteria to the letters it lists. The first tests need no
 * database: they look at the SQL text, its bound parameters and the validation of entries. The
 * database tests pass the built condition to LetterSets and compare the header ids that remain,
 * then drive the filter dialog itself. Since that dialog is modal, its clicks and closings are
 * scheduled with timers before it is run. The last test checks which window owns the dialog and
 * when it is freed.
 */
#include "core/session.h"
#include "letters/letter_sets.h"
#include "letters/modal_replies.h"
#include "letters/open_letter_form.h"
#include "letters/select_sign_form.h"
#include "letters/sign_filter.h"
#include "server/letters_fixture.h"
#include "support/demo_session.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

// The neutral 1=1 keeps the text a valid condition when no criterion follows, and lets each
// further one be added with a plain and.
TEST(SignFilter, NothingEnteredListsEveryLetter)
{
    EXPECT_EQ(letters::buildSignFilter({}).sql, QStringLiteral("((1=1))"));
    EXPECT_TRUE(letters::buildSignFilter({}).params.isEmpty());
}

// The typed code goes into params as a 64-bit number and only a question mark stands in the SQL. A
// second code turns the equality into a range, while an upper code without a lower one adds no
// condition.
TEST(SignFilter, PersonnelCodeAloneIsABoundEquality)
{
    letters::SignFilterCriteria c;
    c.codeFrom = QStringLiteral("12");
    const letters::SqlCondition s = letters::buildSignFilter(c);
    EXPECT_EQ(s.sql, QStringLiteral("((1=1) and h.personnel_id in (select f_cod from p_master_1 "
                                    "prsprs where 1=1 and (prsprs.f_cod = ?)))"));
    EXPECT_EQ(s.params, QVariantList{qlonglong(12)});
    c.codeTo = QStringLiteral("20");
    EXPECT_TRUE(letters::buildSignFilter(c).sql.contains(QStringLiteral("between ? and ?")));
    c.codeFrom.clear(); // a "to" value alone is ignored
    EXPECT_EQ(letters::buildSignFilter(c).sql, QStringLiteral("((1=1))"));
}

TEST(SignFilter, EntriesAreValidated)
{
    // Each row names one field, the text typed into it and whether it is acceptable. The same
    // digits can differ by field: 3123456789 passes as a national number, which is text, but fails
    // as a personnel code because it is above 2147483647, the largest 32-bit number. A single 0 is
    // a code and 00 is not, and a date needs all three parts with a month up to 12.
    struct Case {
        const char* field;
        const char* text;
        bool valid;
    } const cases[] = {
        {"nationalNo", "3123456789", true}, // ten digits: a text, not a 32-bit number
        {"nationalNo", "0012345678", true},
        {"nationalNo", "0", true},
        {"nationalNo", "12345678901", false},
        {"nationalNo", "12a", false},
        {"codeFrom", "0", true},
        {"codeFrom", "00", false},
        {"codeFrom", "3123456789", false},
        {"codeTo", "x", false},
        {"yearsTo", "1.5", false},
        {"birthCertNo", "-4", true},
        {"birthFrom", "1357/11/20", true},
        {"birthFrom", "1357/13/20", false},
        {"birthTo", "57/11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // A fresh criteria for each case leaves every other field empty, so the verdict depends on
        // the named field alone.
        letters::SignFilterCriteria f;
        const QString t = QString::fromUtf8(c.text);
        const std::string n = c.field;
        if (n == "nationalNo") f.nationalNo = t;
        if (n == "codeFrom") f.codeFrom = t;
        if (n == "codeTo") f.codeTo = t;
        if (n == "yearsTo") f.yearsTo = t;
        if (n == "birthCertNo") f.birthCertNo = t;
        if (n == "birthFrom") f.birthFrom = t;
        if (n == "birthTo") f.birthTo = t;
        // Validation answers with a message, and an empty one means the entry is accepted.
        EXPECT_EQ(letters::validateSignFilter(f).isEmpty(), c.valid);
    }
}

class SignFilterDbTest : public rztest::LettersDbTest
{
protected:
    // Letter sets of region 1301 and year 6 with their lookups open.
    std::unique_ptr<letters::LetterSets> openSets()
    {
        // The session is a member of the fixture and is filled before the sets are built on it, so
        // it also outlives the sets that a test holds.
        session.RegionId = rztest::demo::kRegion;
        session.YearId = rztest::demo::kYear;
        session.UserId = rztest::demo::kClerk;
        auto sets = std::make_unique<letters::LetterSets>(a(), session, letters::LetterRights{});
        sets->openLookups();
        return sets;
    }
    // The header ids the filter lists, in order.
    static QList<qint64> headerIds(letters::LetterSets& sets, const letters::SignFilterCriteria& c)
    {
        // Applying the filter changes the header set itself, so the ids are read only afterwards.
        // They are read by row index and then sorted, which makes the comparison independent of
        // the order the query returns.
        sets.SetSignHeadFilter(letters::buildSignFilter(c));
        QList<qint64> out;
        for (int i = 0; i < sets.header().recordCount(); ++i)
            out << sets.header()
                       .value(i, sets.header().fieldIndex(QStringLiteral("id")))
                       .toLongLong();
        std::sort(out.begin(), out.end());
        return out;
    }
    foundation::Session session;
};

TEST_P(SignFilterDbTest, TypedNamesAndNumbersReachTheQueryBound)
{
    // The leading zeros matter: the number is found only if it is compared as text and not turned
    // into an integer.
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_shm = '0012345678' WHERE f_cod = 9002"));
    const qint64 h1 = addHeader(9001);
    const qint64 h2 = addHeader(9002);
    // Only the second letter gets a row in unit 502, which is what lets the unit criterion tell
    // the two apart.
    addRow(h2, 502, 2, 101, 1, 10);
    auto owned = openSets();
    letters::LetterSets& sets = *owned;
    auto ids = [&](const letters::SignFilterCriteria& c) { return headerIds(sets, c); };
    letters::SignFilterCriteria c;
    EXPECT_EQ(ids(c), (QList<qint64>{h1, h2}));
    // The quote and the OR must be taken as part of a name. If they reached the SQL as text, the
    // condition would be true for every person and both letters would be listed.
    c.lastName = QStringLiteral("احمد' OR '1'='1");
    EXPECT_TRUE(ids(c).isEmpty());
    c.lastName = QStringLiteral("احمد");
    EXPECT_EQ(ids(c), QList<qint64>{h1});
    // Cleared between criteria, because criteria left set would be combined and the next result
    // would no longer show what its own field does.
    c = {};
    c.nationalNo = QStringLiteral("0012345678");
    EXPECT_EQ(ids(c), QList<qint64>{h2});
    c = {};
    c.orgId2 = 502;
    EXPECT_EQ(ids(c), QList<qint64>{h2});
    c = {};
    c.sex = 1; // woman
    EXPECT_EQ(ids(c), QList<qint64>{h2});
    // the confirmation boxes keep the condition
    sets.setConfirmationFilter(true, false);
    // The sex criterion is still on and leaves one letter. The first box alone lists nothing, the
    // second alone lists that letter and not both, and with both boxes off nothing is listed.
    EXPECT_TRUE(sets.header().isEmpty());
    sets.setConfirmationFilter(false, true);
    EXPECT_EQ(sets.header().recordCount(), 1);
    sets.setConfirmationFilter(false, false);
    EXPECT_TRUE(sets.header().isEmpty());
}

TEST_P(SignFilterDbTest, DialogRefusesAWrongEntryAndReturnsTheCondition)
{
    letters::TSelectSignFrm dlg(a(), 1301, 0);
    dlg.edit(QStringLiteral("birthFrom"))->setText(QStringLiteral("1357/13/40"));
    dlg.edit(QStringLiteral("codeFrom"))->setText(QStringLiteral("9001"));
    // Counts the message boxes that were closed. The helper below also uses it as its state: until
    // a message has been seen, it does not press the select button again.
    int messages = 0;
    letters::SqlCondition condition;
    bool accepted = true;
    // first the message of the wrong date, then the corrected entry is confirmed
    std::function<void()> answer = [&] {
        QWidget* box = QApplication::activeModalWidget();
        // A modal widget other than the dialog is the message about the date. It is closed, the
        // wrong date is cleared, and the helper calls itself again to confirm the dialog.
        if (box && box != &dlg) {
            ++messages;
            box->close();
            dlg.edit(QStringLiteral("birthFrom"))->clear();
            QTimer::singleShot(50, answer);
            return;
        }
        if (box == &dlg && messages > 0) {
            dlg.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
            return;
        }
        // Neither state has been reached yet, so look again in 50 ms.
        QTimer::singleShot(50, answer);
    };
    // Both timers are set before ExecuteSignFilter, which does not return until the dialog closes.
    // The click at 50 ms provokes the message, and the helper starts at 100 ms to answer it.
    QTimer::singleShot(50,
                       [&] { dlg.findChild<QPushButton*>(QStringLiteral("btnSelect"))->click(); });
    QTimer::singleShot(100, answer);
    accepted = dlg.ExecuteSignFilter(condition);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(messages, 1);
    // The date was cleared, so the personnel code is the only value left to bind.
    EXPECT_EQ(condition.params, QVariantList{qlonglong(9001)});
    EXPECT_EQ(dlg.edit(QStringLiteral("codeFrom"))->text(), QStringLiteral("9001")); // kept

    QTimer::singleShot(50, [&] { dlg.reject(); });
    // The condition still holds the result of the first run, so cancelling has to empty it as well
    // as return false.
    EXPECT_FALSE(dlg.ExecuteSignFilter(condition));
    EXPECT_TRUE(condition.sql.isEmpty());
}

// Percent and underscore are wildcards in a LIKE pattern, so unescaped they would match almost any
// name. The second person's names contain one of each, and the cases expect a find only where the
// typed characters really occur: a single percent finds the last name with 50%, while two in a row
// find nothing. A match may lie inside the name, as the last two cases show.
TEST_P(SignFilterDbTest, WildcardsTypedInANameAreTakenLiterally)
{
    a().exec(QStringLiteral("UPDATE p_master_1 SET f_fam = 'كريمي 50%', f_nam = 'زهرا_ب' "
                            "WHERE f_cod = 9002"));
    addHeader(9001); // a letter no typed wildcard may find
    const qint64 h2 = addHeader(9002);
    auto sets = openSets();
    struct Case {
        const char* first;
        const char* last;
        QList<qint64> expected;
    } const cases[] = {{"", "%", {h2}},   {"", "_", {}}, {"_", "", {h2}},   {"%%", "", {}},
                       {"", "50%", {h2}}, {"!", "", {}}, {"ا_ب", "", {h2}}, {"ا", "", {h2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.last);
        letters::SignFilterCriteria f;
        f.firstName = QString::fromUtf8(c.first);
        f.lastName = QString::fromUtf8(c.last);
        EXPECT_EQ(headerIds(*sets, f), c.expected);
    }
}

// Looks first at the dictionary entries of the two employment tables, then at the combos filled
// from them, and last at the dialog when one of the tables cannot be read.
TEST_P(SignFilterDbTest, EmploymentListsHaveRowsAndTheirDictionaryAndAFailedReadIsShown)
{
    // p_employee_types also keeps the share of a letter its state needs
    for (const auto& [table, columns] :
         {std::pair{"b_employee_types", 2}, std::pair{"p_employee_types", 3}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_tables WHERE table_name = ? "
                                            "AND table_title IS NOT NULL"),
                             {QLatin1String(table)})
                      .toInt(),
                  1);
        EXPECT_EQ(a().scalar(QStringLiteral("SELECT COUNT(*) FROM al_fields f JOIN al_tables t "
                                            "ON t.id = f.table_id WHERE t.table_name = ? AND "
                                            "f.field_title IS NOT NULL"),
                             {QLatin1String(table)})
                      .toInt(),
                  columns);
    }
    // The rejection is scheduled before the dialog runs, because the call blocks until then. The
    // condition is thrown away; only the state of the combos afterwards matters.
    auto openAndClose = [&](letters::TSelectSignFrm& dlg) {
        letters::SqlCondition condition;
        QTimer::singleShot(300, [&] { dlg.reject(); });
        dlg.ExecuteSignFilter(condition);
    };
    {
        letters::TSelectSignFrm dlg(a(), 1301, 0);
        openAndClose(dlg);
        // Two entries are the blank choice and at least one row from the table.
        EXPECT_GE(dlg.combo(QStringLiteral("employee_type"))->count(), 2);
        EXPECT_GE(dlg.combo(QStringLiteral("emp_status"))->count(), 2);
    }
    // gone from under its name (the person views that read it keep it from being dropped)
    a().exec(QStringLiteral("ALTER TABLE p_employee_types RENAME TO p_employee_types_gone"));
    // A second dialog is needed, since the first one filled its lists while the table still had
    // its name.
    letters::TSelectSignFrm dlg(a(), 1301, 0);
    rztest::ModalReplies replies(a());
    // The filter dialog is modal too. It is left to the timer in openAndClose, so that seen counts
    // only the message about the failed read.
    replies.leave = &dlg;
    openAndClose(dlg);
    EXPECT_EQ(replies.seen.size(), 1) << replies.texts().join(u'\n').toStdString();
    EXPECT_LE(dlg.combo(QStringLiteral("emp_status"))->count(), 1); // the blank choice only
}

// The filter dialog lives as long as the window it was first asked for (the main window's
// area), each window its own, bound to the session that window was given.
TEST_P(SignFilterDbTest, EachMainWindowKeepsItsOwnFilterDialog)
{
    // Two sessions with different regions stand for two main windows, each asking for a dialog of
    // its own.
    foundation::Session first;
    first.RegionId = rztest::demo::kRegion;
    foundation::Session second;
    second.RegionId = 1302;
    // Held by a pointer so that this window can be destroyed in the middle of the test, while the
    // other lives to its end.
    auto one = std::make_unique<QWidget>();
    QWidget two;
    // QPointer becomes null when its object is deleted, so the dialog's end can be observed
    // without touching freed memory.
    QPointer<letters::TSelectSignFrm> kept(&letters::selectSignForm(a(), first, one.get()));
    // Asking again for the same window must return the same dialog, not build a second one.
    EXPECT_EQ(&letters::selectSignForm(a(), first, one.get()), kept.data());
    letters::TSelectSignFrm& other = letters::selectSignForm(a(), second, &two);
    EXPECT_NE(&other, kept.data());
    EXPECT_EQ(other.parentWidget(), &two);
    // Deleting a widget deletes its children, which is how the dialog goes away together with its
    // window.
    one.reset();
    EXPECT_TRUE(kept.isNull()) << "freed with its window";
}

RZ_INSTANTIATE_DB_TEST(SignFilterDbTest);

} // namespace
