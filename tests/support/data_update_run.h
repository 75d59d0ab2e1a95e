#pragma once

// The data window run as a user runs it: every overdue schema listed and ticked, run, its
// questions answered.

#include "core/session.h"
#include "db/connection.h"
#include "exchange/site/sync_data_form.h"
#include "support/modal_answers.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <gtest/gtest.h>

namespace rztest
{

// Runs every listed schema in the data window as `s`, answering its questions with `answers`
// (the rest as ModalAnswers does); no question waits inside a transaction. Returns the log.
inline QString runDataUpdate(db::Connection& a, const foundation::Session& s,
                             const QStringList& answers = {}, QStringList* asked = nullptr)
{
    orgs::TFrmSyncData form(a, s);
    form.OpenOverdueSchemas();
    form.show();
    form.selectAll(true);
    ModalAnswers modal(a);
    modal.answers = answers;
    form.runSelected();
    EXPECT_EQ(modal.maxOpenTransactions(), 0);
    if (asked) *asked = modal.messages();
    return form.mmoLog->toPlainText();
}

} // namespace rztest
