#pragma once

// The road of a list the teaching-fee window replaces from the site (a button and its
// questions): a reply without the session's rows changes nothing and the window says so; once
// `bringOne` has put one such row at the site, each answer to the question about the rows not
// brought back leaves the rows its case names. No question waits inside a transaction.

#include "core/inbound_gate.h"
#include "exchange/site/error_texts.h"
#include "support/modal_answers.h"

#include <QAbstractButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace rztest
{

struct ReplaceAnswer {
    const char* answer; // to the question about the rows not brought back
    QStringList rows;   // what `rows` reads after it
};

inline void expectListReplaceRoad(db::Connection& a, QAbstractButton* button, const QString& table,
                                  const std::function<QStringList()>& rows,
                                  const std::function<void()>& bringOne,
                                  const std::vector<ReplaceAnswer>& answers)
{
    const QStringList start = rows();
    {
        ModalAnswers shown(a);
        shown.answers = {QStringLiteral("Yes")};
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(shown.messages().size(), 2);
        EXPECT_TRUE(shown.messages()[1].contains(QStringLiteral("تغيير نکرد")))
            << shown.messages()[1].toStdString();
    }
    EXPECT_EQ(rows(), start);
    bringOne();
    for (const ReplaceAnswer& c : answers) {
        SCOPED_TRACE(c.answer);
        ModalAnswers shown(a);
        shown.answers = {QStringLiteral("Yes"), QLatin1String(c.answer)};
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(shown.messages().size(), 3) << shown.messages().join(u'\n').toStdString();
        EXPECT_EQ(shown.messages()[1],
                  foundation::replaceQuestion(exchange::dictionaryTableTitle(a, table), 1));
        EXPECT_EQ(shown.messages()[2], QStringLiteral("عمليات با موفقيت به پايان رسيد"));
        EXPECT_EQ(shown.maxOpenTransactions(), 0);
        EXPECT_EQ(rows(), c.rows);
    }
}

} // namespace rztest
