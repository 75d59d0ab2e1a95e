/*
 * Checks the functions that judge and complete text typed into edit fields: which characters are
 * let in, how short dates and floats are filled up, how spacing and digit groups are put in order,
 * and how a Jalali text becomes a date value and back. They take the text and its settings as
 * arguments, so every test is a table of inputs and results, or a few direct calls, without
 * widgets or a database.
 */
#include "core/db_edit_logic.h"
#include "core/var_edit_logic.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(VarEditLogic, TypedCharactersAreFilteredByKind)
{
    struct Case {
        TKindType kind;
        char16_t c;
        const char* text;
        bool accepted;
    };
    // The answer depends on the text already there as well as on the character. A float takes one
    // point, so it is accepted after 12 and refused after 1.2; a date takes two slashes and a time
    // one colon. An integer refuses the minus sign even in an empty field.
    const Case cases[] = {
        {ktString, u'x', "", true},      {ktInteger, u'7', "", true},
        {ktInteger, u'.', "", false},    {ktInteger, u'-', "", false},
        {ktFloat, u'.', "12", true},     {ktFloat, u'.', "1.2", false},
        {ktFloat, u'a', "", false},      {ktDate, u'/', "89/7", true},
        {ktDate, u'/', "89/7/", false},  {ktDate, u'-', "", false},
        {ktTime, u':', "12", true},      {ktTime, u':', "12:3", false},
        {ktTelephone, u'-', "", true},   {ktTelephone, u',', "", true},
        {ktTelephone, u' ', "", true},   {ktTelephone, u'+', "", false},
        {ktLetter, u'a', "", true},      {ktLetter, u'Z', "", true},
        {ktLetter, u'\u0628', "", true}, {ktLetter, u'5', "", false},
        {ktLetter, u'.', "", false},     {ktLetter, u' ', "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varEditAccepts(c.kind, QChar(c.c), QLatin1String(c.text)), c.accepted)
            << int(c.kind) << " '" << QString(QChar(c.c)).toStdString() << "' in " << c.text;
}

TEST(VarEditLogic, ShortJalaliDatesAreCompleted)
{
    struct Case {
        const char* text;
        bool yearAuto;
        const char* completed;
    };
    // With yearAuto a short year is filled up to a full one: 89 and 389 become 1389, 3 and 03
    // become 1403. Without it the year only gets leading zeros, as in 0089. Month and day are
    // padded to two digits either way, and a text with a fourth part stays as it is.
    const Case cases[] = {
        {"89/7/1", true, "1389/07/01"},
        {"03/7/1", true, "1403/07/01"},
        {"3/7/1", true, "1403/07/01"},
        {"389/7/1", true, "1389/07/01"},
        {"1389/7/12", true, "1389/07/12"},
        {"1403/5/9", true, "1403/05/09"},
        {"89/7/1", false, "0089/07/01"},
        {" 89/07/01 ", true, "1389/07/01"},
        {"1/1", true, "1/1"}, // too short: only trimmed
        {"1389/07/01/1", true, "1389/07/01/1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completeJalaliDateText(QLatin1String(c.text), c.yearAuto),
                  QLatin1String(c.completed))
            << c.text;
}

TEST(VarEditLogic, FloatsAreCompletedWhenLeft)
{
    struct Case {
        const char* text;
        int digits;
        bool blank;
        const char* completed;
    };
    // Only a text with a point at its start or end is completed; 12 and 1.25 stay. The zeros after
    // the point follow digits, so 7. with 4 gives 7.0000, but 0 and 12 fall back to two. A lone
    // point becomes empty, and an empty text becomes 00 only when blank is set.
    const Case cases[] = {
        {"12.", 2, false, "12.00"}, {".5", 2, false, "0.5"},    {".", 2, false, ""},
        {"12", 2, false, "12"},     {"", 2, false, ""},         {"", 2, true, "00"},
        {"7.", 0, false, "7.00"},   {"7.", 4, false, "7.0000"}, {"7.", 12, false, "7.00"},
        {"1.25", 2, false, "1.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completeFloatText(QLatin1String(c.text), c.digits, c.blank),
                  QLatin1String(c.completed))
            << c.text;
}

TEST(VarEditLogic, CompressSpacingJoinsAfterNonJoiningLetters)
{
    struct Case {
        QString text;
        QString compressed;
    };
    // What is left between two words depends on the letter before the gap. Alef and reh do not
    // join to the next letter, so the gap closes entirely; after a joining letter a run of spaces,
    // or a zero-width non-joiner, becomes one space. Spaces at both ends go.
    const QList<Case> cases = {
        // alef, zero-width non-joiner, heh: no space is left
        {QStringLiteral("ما\u200Cها"), QStringLiteral("ماها")},
        {QStringLiteral("  كتاب   خوب  "), QStringLiteral("كتاب خوب")},
        {QStringLiteral("مى\u200Cروم"), QStringLiteral("مى روم")},
        {QStringLiteral("در  باره"), QStringLiteral("درباره")},
        {QStringLiteral("a  b"), QStringLiteral("a b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompressSpacing(c.text), c.compressed) << c.text.toStdString();
}

TEST(VarEditLogic, DigitsAreGroupedByThousands)
{
    struct Case {
        const char* text;
        const char* grouped;
    };
    // Old separators are taken out before grouping, so 1,234,5678 is regrouped as 12,345,678.
    // Leading zeros go too, which turns 0012 into 12 and leaves nothing of a plain 0. Text without
    // digits gives an empty result.
    const Case cases[] = {
        {"1234567", "1,234,567"},
        {"1,234,5678", "12,345,678"},
        {"999", "999"},
        {"0", ""},
        {"", ""},
        {"abc", ""},
        {"0012", "12"},
        {"1000", "1,000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thousandGroupedText(QLatin1String(c.text), u','), QLatin1String(c.grouped))
            << c.text;
    EXPECT_EQ(digitsOf(QStringLiteral("1,234,567")), QStringLiteral("1234567"));
}

TEST(VarEditLogic, ChangedValueRegardsCaseOnlyWhenAsked)
{
    // The last argument makes case count; a different length is a change even without it.
    EXPECT_FALSE(varEditValueDiffers(QStringLiteral("Name"), QStringLiteral("nAME"), false));
    EXPECT_TRUE(varEditValueDiffers(QStringLiteral("Name"), QStringLiteral("nAME"), true));
    EXPECT_TRUE(varEditValueDiffers(QStringLiteral("Name"), QStringLiteral("Names"), false));
}

TEST(DbEditLogic, JalaliTextsBecomeDatesAtMidnight)
{
    struct Case {
        const char* text;
        QDate date; // invalid: refused
        bool empty;
    };
    // There are three outcomes: a date, a refusal (no value), and an accepted empty field (a null
    // value). A mask without digits counts as empty. The year 389 is refused here, although
    // completeJalaliDateText would make 1389 of it.
    const Case cases[] = {
        {"1389/07/01", QDate(2010, 9, 23), false},
        {"89/07/01", QDate(2010, 9, 23), false}, // two-digit year: the nearest one
        {"03/01/15", QDate(2024, 4, 3), false},
        {"89/7/01", QDate(2010, 9, 23), false},
        {"1403/05/10", QDate(2024, 7, 31), false}, // a 14xx year is kept
        {"1408/01/01", QDate(2029, 3, 20), false},
        {"1389/13/01", QDate(), false},
        {"1389/12/31", QDate(), false}, // 1389 is no leap year
        {"1403/12/30", QDate(2025, 3, 20), false},
        {"389/07/01", QDate(), false},
        {"1389/07", QDate(), false},
        {"____/__/__", QDate(), true},
        {"//", QDate(), true},
        {"", QDate(), true},
    };
    for (const Case& c : cases) {
        const std::optional<QVariant> v = dateFromJalaliEditText(QLatin1String(c.text));
        if (c.empty) {
            // Stops the test before the value is read, since reading an empty optional is
            // undefined.
            ASSERT_TRUE(v.has_value()) << c.text;
            EXPECT_TRUE(v->isNull()) << c.text;
            // The null still carries the QDateTime type, so it is not the same as a plain
            // QVariant().
            EXPECT_EQ(v->metaType().id(), QMetaType::QDateTime) << c.text;
        } else if (!c.date.isValid()) {
            EXPECT_FALSE(v.has_value()) << c.text;
        } else {
            ASSERT_TRUE(v.has_value()) << c.text;
            EXPECT_EQ(v->toDateTime(), QDateTime(c.date, QTime(0, 0))) << c.text;
        }
    }
    EXPECT_EQ(jalaliEditText(QDateTime(QDate(2010, 9, 23), QTime(0, 0))),
              QStringLiteral("1389/07/01"));
    // The time of day is dropped on the way back.
    EXPECT_EQ(jalaliEditText(QDateTime(QDate(2024, 7, 31), QTime(15, 0))),
              QStringLiteral("1403/05/10"));
    EXPECT_EQ(jalaliEditText(QVariant()), QString());
}
