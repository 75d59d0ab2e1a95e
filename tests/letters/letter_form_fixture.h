#pragma once

#include "core/session.h"
#include "letters/letter_form.h"
#include "letters/letter_grants.h"
#include "server/letters_fixture.h"

#include <functional>
#include <memory>

namespace rztest
{

// The letter form on the letters database, its questions, notices and rule errors answered
// and collected instead of shown.
class LetterFormDbTest : public LettersDbTest
{
protected:
    void SetUp() override
    {
        LettersDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        session = letterSession();
    }

    // The form for user 3, whose role grants every letter unit but the refused ones.
    std::unique_ptr<letters::TFrmSignification> openForm(const QList<int>& refused = {})
    {
        auto f = std::make_unique<letters::TFrmSignification>(
            a(), session, rztest::letterAccess(a(), session, refused));
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        letters::LetterPrompts& p = f->sets().prompts;
        p.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        p.askRemoval = {}; // removal questions too go to `ask`
        p.inform = [this](const QString& m) { notices << m; };
        p.showDetails = [this](const QString& m) { details << m; };
        p.showRuleErrors = [this](const QList<letters::RuleError>& e) { ruleErrors = e; };
        f->SetSignHeadFilter({QStringLiteral("((1=1))"), {}});
        f->resize(1200, 800);
        return f;
    }

    // A row of a unit (501 by default): a maths teacher for the given hours.
    static void fillRow(DataSet& r, int hours = 24, qint64 org = 501)
    {
        r.set(QStringLiteral("org_id"), org);
        r.set(QStringLiteral("post_id"), 1);
        r.set(QStringLiteral("train_field_id"), 201);
        r.set(QStringLiteral("hours"), hours);
        r.set(QStringLiteral("train_type_id"), 1);
        r.set(QStringLiteral("status_in_hokm"), 1);
        r.set(QStringLiteral("status_in_tovra"), 1);
    }

    foundation::Session session;
    bool answer = true; // to every question
    QStringList questions, notices, details;
    QList<letters::RuleError> ruleErrors;
};

} // namespace rztest
