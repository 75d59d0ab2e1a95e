#include "server/lookup_memo.h"

#include "db/connection.h"

#include <QMutex>

namespace server
{

namespace
{

QString memoKey(const QString& sql, const QVariantList& params)
{
    QString key = sql;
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

// The live scopes of each connection, the newest last.
QMutex g_scopesMutex;
QHash<const db::Connection*, QList<LookupMemo*>> g_scopes;

} // namespace

const db::Rows& LookupMemo::query(db::Connection& a, const QString& sql, const QVariantList& params)
{
    const QString key = memoKey(sql, params);
    auto it = m_results.constFind(key);
    if (it == m_results.constEnd()) it = m_results.insert(key, a.queryCached(sql, params));
    return it.value();
}

db::Rows lookup(db::Connection& a, LookupMemo* memo, const QString& sql, const QVariantList& params)
{
    return memo ? memo->query(a, sql, params) : a.queryCached(sql, params);
}

BatchLookupScope::BatchLookupScope(db::Connection& a) : m_a(&a)
{
    QMutexLocker lock(&g_scopesMutex);
    g_scopes[m_a] << &m_memo;
}

BatchLookupScope::~BatchLookupScope()
{
    QMutexLocker lock(&g_scopesMutex);
    auto it = g_scopes.find(m_a);
    if (it == g_scopes.end()) return;
    it->removeOne(&m_memo);
    if (it->isEmpty()) g_scopes.erase(it);
}

LookupMemo* BatchLookupScope::of(const db::Connection& a)
{
    QMutexLocker lock(&g_scopesMutex);
    const QList<LookupMemo*> live = g_scopes.value(&a);
    return live.isEmpty() ? nullptr : live.last();
}

} // namespace server
