#pragma once

#include "db/connection.h"
#include "db/rows.h"

#include <QHash>
#include <QString>
#include <QVariantList>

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

private:
    QHash<QString, db::Rows> m_results;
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

private:
    db::Connection& m_a;
    LookupMemo m_memo;
};

} // namespace server
