#include "site_service.h"

#include "packet_rows.h"
#include "platform/data_packet.h"
#include "site_schema.h"
#include "sql_translator.h"
#include "sync_forms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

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

// The changed-rows reply of a batch without a query.
QByteArray countPacket(qint64 count)
{
    return platform::singleValuePacket(QStringLiteral("rows_affected"), count,
                                       platform::FieldType::Integer);
}

struct Failure {
    QString text;
};

} // namespace

SiteService::SiteService(QSqlDatabase db, SiteSecrets secrets)
    : db_(std::move(db)), secrets_(std::move(secrets))
{
}

QByteArray SiteService::faultPacket(const QString& text)
{
    return platform::singleValuePacket(
        QStringLiteral("ERROR"),
        QStringLiteral("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>") +
            text + QStringLiteral("</faultstring></SOAP-ENV:Fault>"),
        platform::FieldType::Text);
}

QByteArray SiteService::dateText(const QDateTime& now)
{
    return platform::packetDateTimeText(now);
}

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
    return platform::singleValuePacket(QStringLiteral("users"), count,
                                       platform::FieldType::Integer);
}

QByteArray SiteService::run(const QString& sql)
{
    // The XML batch scripts of table copies are forms of their own, recognised whole
    // (sync_forms.cpp); every other text goes to the statement translator.
    if (std::optional<QByteArray> reply = runSyncForm(db_, sql)) return *reply;
    const SqlTranslation t = translateBatch(sql, dialectOf(db_));
    if (!t.ok) return faultPacket(t.error);
    if (!db_.transaction()) return faultPacket(db_.lastError().text());
    QByteArray reply;
    qint64 changed = 0;
    try {
        const bool sqlite = dialectOf(db_) == SqlDialect::SQLite;
        std::function<void(const SqlStep&)> exec = [&](const SqlStep& step) {
            if (step.kind == SqlStep::Kind::Statement && step.returnsRows) {
                QByteArray packet;
                QString error;
                const PacketRows r =
                    sqlite ? sqliteQueryPacket(db_, step.sql, &packet, &changed, &error)
                           : postgresQueryPacket(db_, step.sql, &packet, &error);
                if (r == PacketRows::Failed) throw Failure{error};
                if (r == PacketRows::Written) reply = std::move(packet);
                if (r != PacketRows::NotHandled) return;
            }
            QSqlQuery q(db_);
            q.setForwardOnly(true);
            if (!q.exec(step.sql))
                throw Failure{q.lastError().databaseText().isEmpty()
                                  ? q.lastError().text()
                                  : q.lastError().databaseText()};
            if (step.kind == SqlStep::Kind::IfExists) {
                const bool holds = q.next() && q.value(0).toInt() == 1;
                q.finish();
                for (const SqlStep& s : holds ? step.thenSteps : step.elseSteps)
                    exec(s);
                return;
            }
            if (!step.returnsRows || !q.isSelect()) {
                if (q.numRowsAffected() > 0) changed += q.numRowsAffected();
                return;
            }
            const QSqlRecord rec = q.record();
            QList<platform::ResultField> fields;
            for (int i = 0; i < rec.count(); ++i)
                fields.append({rec.fieldName(i), typeOf(rec.field(i))});
            reply.clear();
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
