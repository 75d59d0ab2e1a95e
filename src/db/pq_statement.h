#pragma once

// Bound statements on PostgreSQL through the client library's extended protocol: the text,
// the values and the run go out together, one round trip a statement, and the values are read
// as Qt's driver reads them (the same types for the same columns).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

struct pg_conn;

namespace db
{

class Rows;
class RowCells;

namespace pq
{

// The text with its '?' placeholders numbered $1, $2, ... ('?' in strings, names and comments
// stay as they are).
QByteArray numberedStatement(const QString& sql);

// Runs the text with the values as the unnamed statement (nothing is left on the server).
// Fills `rows` when given; returns the rows changed (0 when the server tells none). Throws
// DbError with the server's text and SQLSTATE.
qint64 runUnnamed(pg_conn* pg, const QByteArray& text, const QVariantList& params, Rows* rows);

// As runUnnamed(), for a query: `columns` gets the column names and the row count, then `row`
// each row's values read in place, one row at a time (gone after the call).
void runUnnamedCells(pg_conn* pg, const QByteArray& text, const QVariantList& params,
                     const std::function<void(const QStringList& columns, int rowCount)>& columns,
                     const std::function<void(const RowCells& row)>& row);

// A statement prepared once under its name and run as often as needed: one round trip a run.
void prepareNamed(pg_conn* pg, const QByteArray& name, const QByteArray& text);
qint64 runNamed(pg_conn* pg, const QByteArray& name, const QVariantList& params, Rows* rows);

// True when no transaction is open and no statement is running.
bool outsideTransaction(pg_conn* pg);

} // namespace pq
} // namespace db
