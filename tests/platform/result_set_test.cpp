#include "platform/result_set.h"

#include <gtest/gtest.h>

using platform::FieldType;
using platform::ResultSet;

namespace
{

// The text of row r: null, empty, short, a block's worth and longer than a block, in a cycle
// that does not divide the block sizes, so values fall on every side of a block's end.
QVariant textOf(int r)
{
    switch (r % 7) {
    case 0:
        return QVariant();
    case 1:
        return QString(QLatin1String(""));
    case 2:
        return QStringLiteral("ردیف %1").arg(r);
    case 3:
        return r % 5000 == 3 ? QString(70000 + r % 3, QChar(u'ک')) : QStringLiteral("x%1y").arg(r);
    case 4:
        return r % 9000 == 4 ? QString(65536, QChar(u'a' + r % 26)) : QString(r % 40, QChar(u'b'));
    default:
        return QString::number(r);
    }
}

QVariant numberOf(int r)
{
    return r % 11 == 0 ? QVariant() : QVariant(qlonglong(r) * 1000003);
}

} // namespace

// Rows well beyond a block of every store keep each value in its place, whatever the
// room reserved before.
TEST(ResultSet, ManyRowsAcrossBlocksReadBackInPlace)
{
    constexpr int rows = 70001;
    for (const int reserved : {0, 10, rows}) {
        SCOPED_TRACE(reserved);
        ResultSet set;
        set.begin({{QStringLiteral("t"), FieldType::Text},
                   {QStringLiteral("n"), FieldType::Integer},
                   {QStringLiteral("d"), FieldType::DateTime},
                   {QStringLiteral("b"), FieldType::Blob}});
        if (reserved > 0) set.reserve(reserved);
        const QDateTime base(QDate(2024, 3, 20), QTime(8, 0));
        for (int r = 0; r < rows; ++r) {
            const QVariant t = textOf(r);
            if (t.isNull())
                set.appendNull(0);
            else
                set.appendText(0, t.toString());
            const QVariant n = numberOf(r);
            if (n.isNull())
                set.appendNull(1);
            else
                set.appendInteger(1, n.toLongLong());
            if (r % 3 == 0)
                set.appendNull(2);
            else
                set.appendDateTime(2, base.addSecs(r));
            set.appendBlob(3, QByteArray::number(r));
        }
        set.open(rows);
        ASSERT_EQ(set.rowCount(), rows);
        for (int r = 0; r < rows; ++r) {
            const QVariant t = textOf(r);
            ASSERT_EQ(set.value(r, 0).isNull(), t.isNull()) << r;
            ASSERT_EQ(set.value(r, 0), t) << r;
            ASSERT_EQ(set.value(r, 1), numberOf(r)) << r;
            ASSERT_EQ(set.value(r, 2), r % 3 == 0 ? QVariant() : QVariant(base.addSecs(r))) << r;
            ASSERT_EQ(set.value(r, 3), QVariant(QByteArray::number(r))) << r;
        }
        EXPECT_GT(set.memoryUsed(), qsizetype(rows) * 20);
    }
}

// A few rows take a few values' room, not a block's.
TEST(ResultSet, FewRowsTakeLittleRoom)
{
    ResultSet set;
    set.begin({{QStringLiteral("t"), FieldType::Text}, {QStringLiteral("n"), FieldType::Integer}});
    for (int r = 0; r < 3; ++r) {
        set.appendText(0, QStringLiteral("واحد"));
        set.appendInteger(1, r);
    }
    set.open(3);
    EXPECT_EQ(set.value(2, 0), QVariant(QStringLiteral("واحد")));
    EXPECT_LT(set.memoryUsed(), 1024);
}
