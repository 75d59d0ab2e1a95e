/*
 * Keeps the rows of repeated lookups, found by statement and then by the bytes of the bound
 * values, and reads the database on a miss. The same object holds the errors of rows checked
 * ahead, each handed out at most once, and row ids to be confirmed by a single UPDATE. A scope
 * registers its memo with the connection and withdraws it on destruction, so code that has just
 * the connection can find it.
 */
#include "server/common/lookup_memo.h"

#include "db/connection.h"
#include "db/rows_table.h"
#include "db/transaction.h"

#include <QStringList>

namespace server
{

namespace
{

// The values of a lookup as a key: each with its type and value.
QByteArray memoKey(const QVariantList& params)
{
    QByteArray key;
    key.reserve(params.size() * 12);
    const auto put = [&key](const void* p, qsizetype n) {
        key.append(static_cast<const char*>(p), n);
    };
    for (const QVariant& v : params) {
        // A null variant is written as type 0 with no value bytes, whatever its declared type.
        // Since the type leads, int 5 and qlonglong 5 get different keys.
        const int type = v.isNull() ? 0 : v.typeId();
        put(&type, sizeof type);
        switch (type) {
        case 0:
            break;
        case QMetaType::Int:
            put(v.constData(), sizeof(int));
            break;
        case QMetaType::LongLong:
            put(v.constData(), sizeof(qlonglong));
            break;
        case QMetaType::QDate: {
            const qint64 day = v.toDate().toJulianDay();
            put(&day, sizeof day);
            break;
        }
        default: {
            // a null text is bound as NULL, an empty one is not
            const QString text = v.toString();
            const qsizetype size = text.isNull() ? -1 : text.size();
            put(&size, sizeof size);
            put(text.constData(), text.size() * qsizetype(sizeof(QChar)));
        }
        }
    }
    return key;
}

} // namespace

const db::Rows& LookupMemo::query(db::Connection& a, const QString& sql, const QVariantList& params)
{
    // Found by where the statement's text is (the text kept there holds that place, so no
    // other text can be at it), else by the text itself.
    const auto place = m_places.constFind(sql.constData());
    // The size is compared too, because a shorter text can begin at the same address as a longer
    // one.
    Statement* statement = place != m_places.constEnd() && place->pinned.size() == sql.size()
                               ? place->statement.get()
                               : nullptr;
    if (!statement) {
        std::shared_ptr<Statement>& same = m_statements[sql];
        if (!same) same = std::make_shared<Statement>(Statement{sql, {}});
        // Emptying the table at 256 places bounds the texts it pins and costs only the short way:
        // the statements and their rows stay in m_statements.
        if (m_places.size() >= 256) m_places.clear();
        m_places.insert(sql.constData(), {sql, same});
        statement = same.get();
    }
    QHash<QByteArray, db::Rows>& results = statement->results;
    const QByteArray key = memoKey(params);
    auto it = results.constFind(key);
    if (it == results.constEnd()) it = results.insert(key, a.queryCached(sql, params));
    // The reference points into the hash, and a later query that inserts rows may move them, so
    // copy what must outlast the next call.
    return it.value();
}

// The lists run in parallel, so errors needs an entry for every row. Of two rows with the same
// signId, the later one is kept.
void LookupMemo::keepChecks(const QList<SignCheckInput>& rows,
                            const QList<QList<SignCheckError>>& errors)
{
    m_checks.clear();
    for (int i = 0; i < rows.size(); ++i)
        m_checks.insert(rows[i].signId, {rows[i], errors[i]});
}

std::optional<QList<SignCheckError>> LookupMemo::takeCheck(const SignCheckInput& row)
{
    const auto it = m_checks.find(row.signId);
    if (it == m_checks.end()) return std::nullopt;
    std::optional<QList<SignCheckError>> errors;
    // Changed values give nullopt, and the entry is dropped all the same; an empty list means the
    // row was checked and had no errors.
    if (it->first == row) errors = it->second;
    m_checks.erase(it);
    return errors;
}

void LookupMemo::writeConfirmations(db::Connection& a)
{
    if (m_confirmations.isEmpty()) return;
    QVariantList ids;
    ids.reserve(m_confirmations.size());
    for (qint64 id : std::as_const(m_confirmations))
        ids << id;
    // The rows go over as one list: one statement however many rows passed.
    const db::RowsTable rows =
        db::rowsTable(a.dialect(), QStringLiteral("rz_c"), {{"id", "BIGINT"}}, ids);
    db::Tx tx(a);
    a.execCached(QStringLiteral("WITH ") + rows.sql +
                     QStringLiteral(" UPDATE b_significations_detail SET isconfirmed = 1 WHERE "
                                    "id IN (SELECT id FROM rz_c)"),
                 rows.params);
    tx.commit();
    // Cleared after the commit, so an exception on the way leaves the ids kept for another call.
    m_confirmations.clear();
}

db::Rows lookup(db::Connection& a, LookupMemo* memo, const QString& sql, const QVariantList& params)
{
    return memo ? memo->query(a, sql, params) : a.queryCached(sql, params);
}

BatchLookupScope::BatchLookupScope(db::Connection& a) : m_a(a)
{
    m_a.addScopedData(&m_memo);
}

BatchLookupScope::~BatchLookupScope()
{
    m_a.removeScopedData(&m_memo);
}

LookupMemo* BatchLookupScope::of(const db::Connection& a)
{
    return a.scopedData<LookupMemo>();
}

} // namespace server
