#pragma once

#include "exchange/site/sync_columns.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The statement texts a table copy sends to the site. They are the wire contract with the
// site, written exactly as the site expects them; values are written by the rules below.
namespace exchange
{

// A number as the site reads it: C locale, no grouping.
QString siteInteger(qint64 value);
// A float rounded to three places, as the standard float-to-text conversion writes it.
QString siteFloat(double value);
// A date as Gregorian "yyyy/MM/dd" (the time of day is not sent).
QString siteDate(const QVariant& value);
// A text in quotes with its quotes doubled.
QString siteText(const QString& text);

// One column of the rows sent.
struct SendColumn {
    QString name;
    SyncKind kind = SyncKind::Text;
    bool offset = false; // shifted by the id offset
};

// What the statement of one row needs besides the row.
struct RowStatementShape {
    QString table;
    int syncRegionId = 0;
    int importType = 1;
    QString columnText;        // the insert's column list
    QList<SendColumn> columns; // the columns of the list, in its order
    QList<int> keys;           // up to three indexes into columns
    QList<int> offsetColumns;  // indexes of the offset columns, for the key condition
    qint64 idOffset = 0;
};

// The statement of one row: the key condition, an update in front of the insert for import
// type 2, then the insert. `values` follow `columns`; columns in `leaveOutOfUpdate` get no
// update item.
QString rowStatement(const RowStatementShape& shape, const QVariantList& values,
                     const QSet<int>& leaveOutOfUpdate = {});

// The site delete before a send of import type 1.
QString siteDeleteStatement(const QString& table, const QString& whereText, int syncRegionId);
// The site delete before the XML batches of an export: the region's rows, under the
// condition when there is one.
QString batchDeleteStatement(const QString& table, const QString& whereText, int regionId);
// The receive query of an XML download (no sync region).
QString xmlReceiveQuery(const QString& columnText, const QString& table, const QString& whereText);
// The receive query.
QString receiveQuery(const QString& columnText, const QString& table, const QString& whereText,
                     int syncRegionId);
// The row of the send in paygah_logs, kept once per region, day and table. `wideGap` gives the
// batch form (four blanks before convert).
QString paygahLogStatement(int regionId, const QString& table, const QString& userCode,
                           qint64 count, bool wideGap = false);

} // namespace exchange
