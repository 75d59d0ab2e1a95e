/*
 * Saves, loads and lists filter templates through FilterTemplateStore, which keeps them as .smf
 * text files in the folder it is given. The tests compare the returned SaveResult with what is
 * then on disk, because a refused save must also leave the files as they were. Each test works in
 * a folder of its own, emptied beforehand.
 */
#include "core/filter_template.h"
#include "support/db_fixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace
{

// Only the path is returned: the folder itself is gone afterwards, so the first save has to create
// it. Without the removal, templates of an earlier run would show up in names() and turn a first
// save into a later one.
QString freshFolder(const char* name)
{
    const QString dir =
        rztest::testTempDir() + QStringLiteral("/filters_") + QString::fromLatin1(name);
    QDir(dir).removeRecursively();
    return dir;
}

// The three conditions use both values of the flag, an operator with a two-part value and one with
// no value. The first one's false flag is stored as AndOr0=AND.
FilterConditions sample()
{
    return FilterConditions(
        {{false, QStringLiteral("name"), FilterOp::Equal, QStringLiteral("كرمان")},
         {true, QStringLiteral("code"), FilterOp::Between, QStringLiteral("10,20")},
         {false, QStringLiteral("d"), FilterOp::IsEmpty, QString()}});
}

} // namespace

TEST(FilterTemplate, SavedConditionsComeBackAndLaterSavesWriteModify)
{
    const FilterTemplateStore store(freshFolder("roundtrip"));
    // The date is passed in, so the expected Create and Modify texts do not depend on the day the
    // test runs.
    ASSERT_EQ(store.save(QStringLiteral("نمونه يك"), QStringLiteral("شرح"), false, sample(),
                         QDate(2024, 3, 20)),
              FilterTemplateStore::SaveResult::Saved);
    auto t = store.load(QStringLiteral("نمونه يك"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->created, QStringLiteral("2024/03/20"));
    EXPECT_TRUE(t->modified.isEmpty());
    EXPECT_EQ(t->description, QStringLiteral("شرح"));
    EXPECT_EQ(t->conditions, sample());
    EXPECT_EQ(store.names(), QStringList{QStringLiteral("نمونه يك")});

    // The second save keeps Create, writes Modify and drops conditions no longer there.
    ASSERT_EQ(store.save(QStringLiteral("نمونه يك"), QString(), false,
                         FilterConditions({sample().items().first()}), QDate(2024, 4, 1)),
              FilterTemplateStore::SaveResult::Saved);
    t = store.load(QStringLiteral("نمونه يك"));
    EXPECT_EQ(t->created, QStringLiteral("2024/03/20"));
    EXPECT_EQ(t->modified, QStringLiteral("2024/04/01"));
    EXPECT_EQ(t->conditions.items().size(), 1);

    QFile f(store.folder() + QStringLiteral("/نمونه يك.smf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[Main]")));
    EXPECT_TRUE(text.contains(QStringLiteral("AndOr0=AND")));
    EXPECT_TRUE(text.contains(QStringLiteral("Condition0=0")));
    // The first save held three conditions. A key with index 1 still present would mean that the
    // second save merged into the old file instead of replacing its conditions.
    EXPECT_FALSE(text.contains(QStringLiteral("Field1=")));
}

TEST(FilterTemplate, AProtectedTemplateIsNeverOverwritten)
{
    const FilterTemplateStore store(freshFolder("protect"));
    ASSERT_EQ(store.save(QStringLiteral("p"), QStringLiteral("x"), true, sample()),
              FilterTemplateStore::SaveResult::Saved);
    QFile f(store.folder() + QStringLiteral("/p.smf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the second save so that the same QFile can be opened again and read from the
    // start.
    f.close();
    // The flag passed here is false, yet the save is refused: the flag stored in the existing file
    // decides, not the one of the new save.
    EXPECT_EQ(store.save(QStringLiteral("p"), QStringLiteral("y"), false, FilterConditions()),
              FilterTemplateStore::SaveResult::Protected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(FilterTemplate, NamesThatAreNotPlainFileNamesAreRefused)
{
    const QString folder = freshFolder("names");
    // The store sits one level below the test's folder, so "../escape" would land in that folder,
    // where the check after the loop looks for it.
    const FilterTemplateStore store(folder + QStringLiteral("/inner"));
    for (const QString& bad :
         {QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral(""), QStringLiteral("  "), QStringLiteral(".hidden"),
          QStringLiteral("c:x"), QStringLiteral("a*"), QStringLiteral("x\ny")}) {
        EXPECT_FALSE(FilterTemplateStore::isValidName(bad)) << bad.toStdString();
        EXPECT_EQ(store.save(bad, {}, false, sample()), FilterTemplateStore::SaveResult::BadName);
        EXPECT_FALSE(store.load(bad));
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/escape.smf")));
    EXPECT_TRUE(FilterTemplateStore::isValidName(QStringLiteral("فيلتر مناطق 2")));
}
