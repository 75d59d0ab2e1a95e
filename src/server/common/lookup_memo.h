#pragma once

#include "db/connection.h"
#include "db/rows.h"
#include "server/letters/sign_check.h"
#include "server/need/row_need.h"

#include <QHash>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

namespace server
{

// Results of lookups into reference data (rules, limits, parameters, school years, teaching
// groups), kept by statement and values for the length of a batch, so that a long run of
// checks reads each once. What changes in those tables while the batch runs is seen by the
// next batch.
class LookupMemo : public db::ScopedData
{
public:
    // The rows of the statement, read once for each set of values.
    const db::Rows& query(db::Connection& a, const QString& sql, const QVariantList& params = {});

    // Rows checked ahead, together: SP_CheckRules in batch mode takes a row's errors from here
    // when it is called with the very values that were checked. Keeping a new set drops the
    // old one.
    void keepChecks(const QList<SignCheckInput>& rows, const QList<QList<SignCheckError>>& errors);
    std::optional<QList<SignCheckError>> takeCheck(const SignCheckInput& row);
    void dropChecks() { m_checks.clear(); }

    // When asked, the batch-mode confirmations of passing rows are kept here and written
    // together by writeConfirmations() instead of one by one.
    void setDeferConfirmations(bool on) { m_deferConfirmations = on; }
    bool defersConfirmations() const { return m_deferConfirmations; }
    void deferConfirmation(qint64 rowId) { m_confirmations << rowId; }
    // Confirms the kept rows in one transaction; they are forgotten once written.
    void writeConfirmations(db::Connection& a);

    // The units' rows the need counts, for the length of the batch.
    UnitRowsMemo& unitRows() { return m_unitRows; }
    // The need lines of units' groups, for the length of the batch.
    NeedLinesMemo& needLines() { return m_needLines; }
    // The groups of posts and fields and the regions of units, for the length of the batch.
    GroupLookupsMemo& groupLookups() { return m_groupLookups; }
    // The purchased hours of units' groups, for the length of the batch.
    PurchasedMemo& purchased() { return m_purchased; }
    // Whether a value met a letter limit's condition, by the condition's statement, for the
    // length of the batch (only for conditions that read no other table).
    QHash<QString, QHash<qint64, bool>>& limitVerdicts() { return m_limitVerdicts; }
    // A typed condition as read for the batch: its refusal (empty when it reads), and what runs
    // with its values written in.
    struct ReadCondition {
        QString refusal;
        QString inlined;
    };
    // Conditions as read, by where they run, the region and the text, for the length of the
    // batch: reading one (the catalogue, the region's reach) costs the same for every chunk.
    QHash<QString, ReadCondition>& readConditions() { return m_readConditions; }

private:
    struct Statement {
        QString sql;
        QHash<QByteArray, db::Rows> results; // by values
    };
    struct Place {
        QString pinned; // holds the text at its place
        std::shared_ptr<Statement> statement;
    };
    QHash<QString, std::shared_ptr<Statement>> m_statements;
    QHash<const QChar*, Place> m_places; // statements by where their text is
    QHash<qint64, std::pair<SignCheckInput, QList<SignCheckError>>> m_checks;
    bool m_deferConfirmations = false;
    QList<qint64> m_confirmations;
    UnitRowsMemo m_unitRows;
    NeedLinesMemo m_needLines;
    GroupLookupsMemo m_groupLookups;
    PurchasedMemo m_purchased;
    QHash<QString, QHash<qint64, bool>> m_limitVerdicts;
    QHash<QString, ReadCondition> m_readConditions;
};

// Reads through the memo when there is one, else straight from the database.
db::Rows lookup(db::Connection& a, LookupMemo* memo, const QString& sql,
                const QVariantList& params = {});

// While it lives, the batch-mode rule checks of the connection keep their lookups in one memo
// (the newest live scope's, when several overlap in any order).
class BatchLookupScope
{
public:
    explicit BatchLookupScope(db::Connection& a);
    ~BatchLookupScope();
    BatchLookupScope(const BatchLookupScope&) = delete;
    BatchLookupScope& operator=(const BatchLookupScope&) = delete;

    // The memo of the connection's live scope; null when there is none.
    static LookupMemo* of(const db::Connection& a);
    LookupMemo& memo() { return m_memo; }

private:
    db::Connection& m_a;
    LookupMemo m_memo;
};

} // namespace server
