/*
 * Checks filterConditionHolds, which decides whether one value meets a condition whose operand is
 * typed text, and the captions of the conditions. A table of cases pairs a field, a value, an
 * operator and an operand with the expected answer. The field's kind decides how the operand is
 * read: as text, as a number or as a Jalali or Gregorian date.
 */
#include "core/data_field.h"
#include "core/data_set_filter.h"

#include <QDateTime>
#include <gtest/gtest.h>

TEST(FilterCondition, ValuesPassConditionsOfTheirKind)
{
    Field text;
    text.name = QStringLiteral("name");
    Field number;
    number.name = QStringLiteral("n");
    number.kind = FieldKind::Integer;
    Field date;
    date.name = QStringLiteral("d");
    date.kind = FieldKind::DateTime;
    // 20 March 2024 is 1403/01/01 in the Jalali calendar. The time of 10:30 shows that dates
    // compare by whole days: Equal holds, and so does Between with that day as its upper bound.
    const QVariant march20 = QDateTime(QDate(2024, 3, 20), QTime(10, 30));
    // The first two rows differ only in the Arabic and Persian forms of kaf, which must count as
    // the same letter. Operands that cannot be read, such as abc or month 13, make the condition
    // false.
    const struct {
        const Field* field;
        QVariant value;
        FilterOp op;
        QString text;
        bool holds;
    } cases[] = {
        {&text, QStringLiteral("كرمان"), FilterOp::Equal, QStringLiteral("کرمان"), true},
        {&text, QStringLiteral("كرمان"), FilterOp::NotEqual, QStringLiteral("کرمان"), false},
        {&text, QString(), FilterOp::IsEmpty, QString(), true},
        {&text, QStringLiteral("  "), FilterOp::IsEmpty, QString(), true},
        {&text, QStringLiteral("a"), FilterOp::IsNotEmpty, QString(), true},
        {&number, 12LL, FilterOp::Greater, QStringLiteral("9"), true}, // numeric, not textual
        {&number, 12LL, FilterOp::Less, QStringLiteral("9"), false},
        {&number, 12LL, FilterOp::LessOrEqual, QStringLiteral("12"), true},
        {&number, 12LL, FilterOp::GreaterOrEqual, QStringLiteral("13"), false},
        {&number, 12LL, FilterOp::InList, QStringLiteral("3,12,40"), true},
        {&number, 12LL, FilterOp::InList, QStringLiteral("3,40"), false},
        {&number, 12LL, FilterOp::Between, QStringLiteral("10,12"), true},
        {&number, 12LL, FilterOp::Between, QStringLiteral("13,20"), false},
        {&number, QVariant(), FilterOp::Equal, QStringLiteral("0"), false},
        {&number, 12LL, FilterOp::Equal, QStringLiteral("abc"), false},
        {&date, march20, FilterOp::Equal, QStringLiteral("1403/01/01"), true}, // Jalali, by day
        {&date, march20, FilterOp::Equal, QStringLiteral("1403/1/1"), true},
        {&date, march20, FilterOp::Equal, QStringLiteral("03/01/01"), true}, // the nearest year
        {&date, march20, FilterOp::Between, QStringLiteral("02/12/01,03/1/1"), true},
        {&date, march20, FilterOp::Less, QStringLiteral("1403/01/02"), true},
        {&date, march20, FilterOp::Between, QStringLiteral("1402/12/01,1403/01/01"), true},
        {&date, march20, FilterOp::Equal, QStringLiteral("2024/03/20"), true},
        {&date, march20, FilterOp::Equal, QStringLiteral("1403/13/01"), false},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        // The index in the message identifies the failing row, counted from 0.
        EXPECT_EQ(filterConditionHolds(*c.field, c.value, c.op, c.text), c.holds) << "case " << i;
    }
}

TEST(FilterCondition, CaptionsAreInConditionOrder)
{
    // Asserted first, because the lines below index the list by the operator's numeric value.
    ASSERT_EQ(filterOpCaptions().size(), kFilterOpCount);
    EXPECT_EQ(filterOpCaptions()[int(FilterOp::Equal)], QStringLiteral("مساوي"));
    EXPECT_EQ(filterOpCaptions()[int(FilterOp::Between)], QStringLiteral("بين"));
    EXPECT_EQ(filterOpCaptions()[int(FilterOp::InList)], QStringLiteral("در ليست است"));
}
