#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

// What the site answers: a statement text run on its database, as a data packet.
namespace site
{

// The credentials every request must carry (never logged).
struct SiteSecrets {
    QString user = QStringLiteral("GQZVNLPWTerin3904_{}m");
    QString password = QStringLiteral("R30948206mq5tLDB");
    QString connection; // the connection text the clients send; empty by default
};

class SiteService
{
public:
    SiteService(QSqlDatabase db, SiteSecrets secrets);

    // Body of an exchange request (JSON user, password, connection, sql) from a peer.
    // Always a packet: the rows of the last query of the batch, else one row with the
    // number of changed rows, or a fault packet (one ERROR field).
    QByteArray exchange(const QByteArray& body, const QString& peer);
    static QByteArray dateText(const QDateTime& now = QDateTime::currentDateTime());

    static QByteArray faultPacket(const QString& text);

private:
    QByteArray run(const QString& sql);
    QByteArray activeUsers(const QString& peer);

    QSqlDatabase db_;
    SiteSecrets secrets_;
    QHash<QString, QDateTime> lastSeen_;
};

} // namespace site
