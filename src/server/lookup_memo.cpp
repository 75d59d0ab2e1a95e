#include "server/lookup_memo.h"

#include "db/connection.h"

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
