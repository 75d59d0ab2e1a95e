/*
 * Checks the version history window and the list of online users against rows inserted straight
 * into the database. Version notes are written by a helper, read back grouped by version through
 * readVersionNotes, and then looked for in the text that TVersionInfo builds from the same table.
 * The online list is opened on one row and must follow the table when it is queried again, and its
 * close button must hide it.
 */
#include "core/data_set.h"
#include "db/connection.h"
#include "shell/online_users_form.h"
#include "shell/version_info_form.h"
#include "shell/version_notes.h"
#include "support/db_fixture.h"

#include <QDate>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

using namespace rztest;

class VersionNotesTest : public DbTest
{
protected:
    // The description is built from the title, so a title that must not appear in the window also
    // rules out its description. An empty object stands for a note that names no changed object.
    void note(const QString& version, int system, const QDate& date, const QString& title,
              const QString& object)
    {
        a().exec(QStringLiteral("INSERT INTO al_version_desc (version, system_id, adate, title, "
                                "related_object, description) VALUES (?, ?, ?, ?, ?, ?)"),
                 {version, system, date, title, object, title + QStringLiteral(" شرح")});
    }
};
RZ_INSTANTIATE_DB_TEST(VersionNotesTest);

TEST_P(VersionNotesTest, NewestFirstAndOnlyThisSystem)
{
    // Older notes go in first, so the newest-first order expected below cannot come from insertion
    // order.
    note(QStringLiteral("4.25"), 7, QDate(2025, 1, 1), QStringLiteral("قديم"), QString());
    note(QStringLiteral("4.26"), 7, QDate(2026, 1, 1), QStringLiteral("اول"),
         QStringLiteral("فرم"));
    note(QStringLiteral("4.26"), 7, QDate(2026, 3, 1), QStringLiteral("دوم"), QString());
    // Notes of system 5 must disappear in two ways: 4.27 has no other note and drops out whole,
    // while 4.26 keeps its two notes of system 7 and loses only this kind.
    note(QStringLiteral("4.27"), 5, QDate(2026, 6, 1), QStringLiteral("ديگر"), QString());
    note(QStringLiteral("4.26"), 5, QDate(2026, 6, 1), QStringLiteral("ديگر"), QString());

    const QList<shell::VersionNotes> versions = shell::readVersionNotes(a());
    ASSERT_EQ(versions.size(), 2) << "a version without notes of this system is left out";
    EXPECT_EQ(versions[0].version, QStringLiteral("4.26"));
    ASSERT_EQ(versions[0].notes.size(), 2);
    // Within 4.26 the March note comes before the January one.
    EXPECT_EQ(versions[0].notes[0].title, QStringLiteral("دوم"));
    EXPECT_EQ(versions[0].notes[1].title, QStringLiteral("اول"));
    EXPECT_EQ(versions[0].notes[1].date.date(), QDate(2026, 1, 1));
    EXPECT_EQ(versions[1].version, QStringLiteral("4.25"));

    // The text is complete once the constructor returns; the form is never shown here.
    shell::TVersionInfo form(a());
    const QString text = form.R->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("نسخه 4.26")));
    // If 4.25 were missing, indexOf would give -1 and this comparison would fail, so it also
    // proves that the older version is present.
    EXPECT_LT(text.indexOf(QStringLiteral("نسخه 4.26")), text.indexOf(QStringLiteral("نسخه 4.25")));
    EXPECT_EQ(text.count(QStringLiteral("[تغييرات در  ")), 1)
        << "only a note with a changed object";
    EXPECT_TRUE(text.contains(QStringLiteral("[تغييرات در  فرم]")));
    EXPECT_TRUE(text.contains(QStringLiteral("11 دي 1404"))) << "long Jalali date of 2026-01-01";
    EXPECT_FALSE(text.contains(QStringLiteral("ديگر")));
    // Titles are numbered per version.
    int numbered = 0;
    // textList() is null for a block outside a list, so only numbered titles count: two for 4.26
    // and one for 4.25 make 3. Headings and descriptions must stay out of the lists.
    for (QTextBlock b = form.R->document()->begin(); b.isValid(); b = b.next())
        if (b.textList()) ++numbered;
    EXPECT_EQ(numbered, 3);
}

class OnlineUsersTest : public DemoDbTest
{
};
RZ_INSTANTIATE_DB_TEST(OnlineUsersTest);

TEST_P(OnlineUsersTest, ListFollowsSessions)
{
    a().exec(QStringLiteral(
        "INSERT INTO al_onlineuser (computername, port, username) VALUES ('pc1', '3000', 'u1')"));
    shell::TfrmOnlineUser form(a());
    form.show();
    EXPECT_EQ(form.query()->recordCount(), 1);
    EXPECT_TRUE(form.timer()->isActive());
    EXPECT_EQ(form.timer()->interval(), 5000);
    a().exec(QStringLiteral(
        "INSERT INTO al_onlineuser (computername, port, username) VALUES ('pc2', '3000', 'u2')"));
    // Queries directly instead of waiting up to 5000 ms for the timer. The pc2 row was added while
    // the form was open, so a count of 2 shows that the data is fetched again.
    form.requery();
    EXPECT_EQ(form.query()->recordCount(), 2);
    EXPECT_TRUE(form.query()->isReadOnly());
}

TEST_P(OnlineUsersTest, CloseButtonClosesTheList)
{
    shell::TfrmOnlineUser form(a());
    form.show();
    QPushButton* close = nullptr;
    // The button is found by its caption, so renaming it makes the assertion below stop the test
    // before a null pointer is clicked.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("بستن")) close = b;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}
