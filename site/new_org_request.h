#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The request of a new unit that the regions send as one sp_executesql batch, recognised whole:
// its lines are matched token by token against the one form the clients send, and its values
// (name, region, location and property ids) are taken out and bound. Nothing of the text runs.
namespace site
{

struct NewOrgRequest {
    QString name;
    qint64 regionId = 0;
    qint64 addressTypeId = 0;
    struct Property {
        QString type; // organ, section, sex or nobat
        qint64 masterId = 0;
    };
    QList<Property> properties;
};

// Empty when the text does not begin as such a batch (it is for the statement parser);
// otherwise the request, or the Persian reason it is refused in *error.
std::optional<NewOrgRequest> parseNewOrgRequest(const QString& text, QString* error);

// Takes the next NEWORG id and writes the request in one transaction; the id is read and
// advanced under the row's write lock, so two requests never get one id. The reply is the
// count packet, or a fault packet.
QByteArray runNewOrgRequest(QSqlDatabase& db, const NewOrgRequest& request);

// The operator's side: the requests not yet confirmed (id, region, name, request date, one line
// each), and the confirmation of one, after which its region can receive the unit. False with
// the reason when there is no such request.
QStringList pendingNewOrgRequests(QSqlDatabase& db);
bool confirmNewOrgRequest(QSqlDatabase& db, qint64 id, QString* error);

} // namespace site
