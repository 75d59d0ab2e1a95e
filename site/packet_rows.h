#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

// A query's rows written as a data packet straight from the database's client library, so
// a large reply is not first turned into QVariants and back.
namespace site
{

enum class PacketRows {
    Written,    // *packet holds the rows
    NoRows,     // the statement returns no rows; it ran, changing *changed rows
    Failed,     // *error holds the database's text
    NotHandled, // nothing ran; run it through Qt SQL instead
};

// SQLite: a column of a table has its declared type; an expression column takes the type
// all its values share (a date-time being text in the stored form), text when all are null.
PacketRows sqliteQueryPacket(const QSqlDatabase& db, const QString& sql, QByteArray* packet,
                             qint64* changed, QString* error);

// PostgreSQL: queries whose columns are all of the common types (Boolean, integers,
// floating and numeric, text, date and timestamp); NotHandled for the others.
PacketRows postgresQueryPacket(const QSqlDatabase& db, const QString& sql, QByteArray* packet,
                               QString* error);

} // namespace site
