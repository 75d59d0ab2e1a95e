/*
 * Keeps lookup results and finished rule checks for the length of a batch. BatchLookupScope hangs
 * a memo on the connection, of() finds it there, and lookup() reads through it or goes to the
 * database when the pointer is null. Confirmations gathered in the memo are written together by
 * writeConfirmations.
 */
#include "server/lookup_memo.h"

#include "db/connection.h"
#include "db/transaction.h"

#include <QStringList>

namespace server
{

namespace
{

// The values of a lookup as a key: each with its type.
QString memoKey(const QVariantList& params)
{
    // The type id keeps the number 1 apart from the text "1", and null has a mark of its own, so
    // it differs from empty text.
    QString key;
    for (const QVariant& v : params) {
        key += QChar(0x1f);
        if (v.isNull()) {
            key += QChar(0);
            continue;
        }
        key += QString::number(v.typeId()) + u':' +
               (v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString());
    }
    return key;
}

} // namespace

const db::Rows& LookupMemo::query(db::Connection& a, const QString& sql, const QVariantList& params)
{
    // The returned reference points into this hash; a later insert can move it, so copy the rows
    // before the next query.
    QHash<QString, db::Rows>& results = m_results[sql];
    const QString key = memoKey(params);
    auto it = results.constFind(key);
    if (it == results.constEnd()) it = results.insert(key, a.queryCached(sql, params));
    return it.value();
}

void LookupMemo::keepChecks(const QList<SignCheckInput>& rows,
                            const QList<QList<SignCheckError>>& errors)
{
    m_checks.clear();
    // Needs an errors entry for each row. Of two rows with the same signId the later one stays.
    for (int i = 0; i < rows.size(); ++i)
        m_checks.insert(rows[i].signId, {rows[i], errors[i]});
}

std::optional<QList<SignCheckError>> LookupMemo::takeCheck(const SignCheckInput& row)
{
    const auto it = m_checks.find(row.signId);
    if (it == m_checks.end()) return std::nullopt;
    std::optional<QList<SignCheckError>> errors;
    if (it->first == row) errors = it->second;
    // The result is dropped even when the row differs from the checked one, so it is handed out at
    // most once.
    m_checks.erase(it);
    return errors;
}

void LookupMemo::writeConfirmations(db::Connection& a)
{
    if (m_confirmations.isEmpty()) return;
    constexpr int kPerStatement = 500;
    db::Tx tx(a);
    for (int from = 0; from < m_confirmations.size(); from += kPerStatement) {
        // 1200 ids go out as 500, 500 and 200.
        const int count = int(qMin<qsizetype>(kPerStatement, m_confirmations.size() - from));
        QVariantList ids;
        for (int i = 0; i < count; ++i)
            ids << m_confirmations[from + i];
        a.execCached(
            QStringLiteral("UPDATE b_significations_detail SET isconfirmed = 1 WHERE id IN (") +
                QStringList(count, QStringLiteral("?")).join(u',') + u')',
            ids);
    }
    tx.commit();
    // Cleared after the commit, so a failed write keeps the list.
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
