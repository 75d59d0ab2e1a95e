#include "site_service.h"

#include "platform/data_packet.h"
#include "site_schema.h"
#include "sql_translator.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QSqlResult>
#include <sqlite3.h>

namespace site
{

namespace
{

const QString kBadLogin = QStringLiteral("نام کاربري يا کلمه عبور سايت نادرست است");
const QString kBadRequest = QStringLiteral("درخواست نامعتبر است");

bool sameSecret(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    for (qsizetype i = 0; i < qMin(x.size(), y.size()); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

platform::FieldType typeOf(const QSqlField& f)
{
    switch (f.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return platform::FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return platform::FieldType::Float;
    case QMetaType::Bool:
        return platform::FieldType::Boolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return platform::FieldType::DateTime;
    case QMetaType::QByteArray:
        return platform::FieldType::Blob;
    default:
        return platform::FieldType::Text;
    }
}

// SQLite types values, not columns: a column takes the type all its values share (a date-time
// being text in the stored form yyyy-MM-dd HH:mm:ss); a column of nulls keeps its declared type.
QByteArray sqlitePacket(QSqlQuery& q, QList<platform::ResultField> fields)
{
    // A column of a table has its declared type; only expressions are typed by their values.
    QList<bool> declared(fields.size(), false);
    const QVariant handle = q.result()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0) {
        if (auto* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData())) {
            for (int c = 0; c < fields.size(); ++c) {
                const char* decl = sqlite3_column_decltype(stmt, c);
                if (!decl)
                    continue;
                const QString t = QString::fromLatin1(decl).toUpper();
                declared[c] = true;
                fields[c].type = t.contains(QLatin1String("INT"))    ? platform::FieldType::Integer
                               : t.contains(QLatin1String("BOOL"))   ? platform::FieldType::Boolean
                               : t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))
                                                                     ? platform::FieldType::DateTime
                               : t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
                                         t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUMERIC")) ||
                                         t.contains(QLatin1String("DECIMAL"))
                                                                     ? platform::FieldType::Float
                               : t.contains(QLatin1String("BLOB"))   ? platform::FieldType::Blob
                                                                     : platform::FieldType::Text;
            }
        }
    }
    static const QRegularExpression stored(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?$"));
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row.append(q.value(i));
        rows.append(std::move(row));
    }
    for (int c = 0; c < fields.size(); ++c) {
        if (declared[c])
            continue;
        bool seen = false, integers = true, numbers = true, dates = true, blobs = true;
        for (const QVariantList& v : std::as_const(rows)) {
            const QVariant& x = v[c];
            if (x.isNull())
                continue;
            seen = true;
            const int t = x.typeId();
            integers = integers && t == QMetaType::LongLong;
            numbers = numbers && (t == QMetaType::LongLong || t == QMetaType::Double);
            blobs = blobs && t == QMetaType::QByteArray;
            dates = dates && t == QMetaType::QString && stored.match(x.toString()).hasMatch();
        }
        if (!seen)
            continue;
        fields[c].type = integers ? platform::FieldType::Integer
                       : numbers  ? platform::FieldType::Float
                       : blobs    ? platform::FieldType::Blob
                       : dates    ? platform::FieldType::DateTime
                                  : platform::FieldType::Text;
    }
    return platform::writeDataPacket(fields, rows);
}

// The changed-rows reply of a batch without a query.
QByteArray countPacket(qint64 count)
{
    return platform::singleValuePacket(QStringLiteral("rows_affected"), count, platform::FieldType::Integer);
}

struct Failure {
    QString text;
};

} // namespace

SiteService::SiteService(QSqlDatabase db, SiteSecrets secrets) : db_(std::move(db)), secrets_(std::move(secrets)) {}

QByteArray SiteService::faultPacket(const QString& text)
{
    return platform::singleValuePacket(
        QStringLiteral("ERROR"),
        QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>") + text +
            QStringLiteral("</faultstring></SOAP-ENV:Fault>"),
        platform::FieldType::Text);
}

QByteArray SiteService::dateText(const QDateTime& now) { return platform::packetDateTimeText(now); }

QByteArray SiteService::exchange(const QByteArray& body, const QString& peer)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return faultPacket(kBadRequest);
    const QJsonObject o = doc.object();
    if (!sameSecret(o.value(QStringLiteral("user")).toString(), secrets_.user) ||
        !sameSecret(o.value(QStringLiteral("password")).toString(), secrets_.password) ||
        !sameSecret(o.value(QStringLiteral("connection")).toString(), secrets_.connection))
        return faultPacket(kBadLogin);
    lastSeen_[peer] = QDateTime::currentDateTimeUtc();
    const QString sql = o.value(QStringLiteral("sql")).toString();
    if (sql.trimmed().compare(QLatin1String("users"), Qt::CaseInsensitive) == 0)
        return activeUsers(peer);
    return run(sql);
}

// Clients that called in the last ten minutes.
QByteArray SiteService::activeUsers(const QString&)
{
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-600);
    qint64 count = 0;
    for (auto it = lastSeen_.begin(); it != lastSeen_.end();) {
        if (it.value() < since) {
            it = lastSeen_.erase(it);
        } else {
            ++count;
            ++it;
        }
    }
    return platform::singleValuePacket(QStringLiteral("users"), count, platform::FieldType::Integer);
}

QByteArray SiteService::run(const QString& sql)
{
    const SqlTranslation t = translateBatch(sql, dialectOf(db_));
    if (!t.ok)
        return faultPacket(t.error);
    if (!db_.transaction())
        return faultPacket(db_.lastError().text());
    QByteArray reply;
    qint64 changed = 0;
    try {
        std::function<void(const SqlStep&)> exec = [&](const SqlStep& step) {
            QSqlQuery q(db_);
            q.setForwardOnly(true);
            if (!q.exec(step.sql))
                throw Failure{q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                                     : q.lastError().databaseText()};
            if (step.kind == SqlStep::Kind::IfExists) {
                const bool holds = q.next() && q.value(0).toInt() == 1;
                q.finish();
                for (const SqlStep& s : holds ? step.thenSteps : step.elseSteps)
                    exec(s);
                return;
            }
            if (!step.returnsRows || !q.isSelect()) {
                if (q.numRowsAffected() > 0)
                    changed += q.numRowsAffected();
                return;
            }
            const QSqlRecord rec = q.record();
            QList<platform::ResultField> fields;
            for (int i = 0; i < rec.count(); ++i)
                fields.append({rec.fieldName(i), typeOf(rec.field(i))});
            reply.clear();
            if (dialectOf(db_) == SqlDialect::SQLite) {
                reply = sqlitePacket(q, fields);
                return;
            }
            platform::DataPacketWriter w(&reply, fields);
            while (q.next()) {
                for (int i = 0; i < fields.size(); ++i)
                    w.addValue(i, q.value(i));
                w.endRow();
            }
            w.finish();
        };
        for (const SqlStep& s : t.steps)
            exec(s);
    } catch (const Failure& f) {
        db_.rollback();
        return faultPacket(f.text);
    }
    if (!db_.commit()) {
        const QString text = db_.lastError().text();
        db_.rollback();
        return faultPacket(text);
    }
    return reply.isEmpty() ? countPacket(changed) : reply;
}

} // namespace site
