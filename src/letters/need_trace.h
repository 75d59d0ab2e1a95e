#pragma once

#include "server/need/row_need.h"

#include <QStringList>

namespace letters
{

// What the row need trace shows for one letter row.
struct NeedTraceTexts {
    QString unitLabel;
    QString postLabel;
    QString fieldLabel;
    QString groupLabel;
    QStringList memo;
    QString hint;
    QString result;
    bool resultWarning = false; // the row takes the need below zero
};

// The need of a row with the other rows it is compared with: the computation the rule
// check refuses rows by.
server::RowNeed traceSignRow(db::Connection& a, const server::RowNeedInput& row);

// The trace's labels, need lines, hint and result for a computed need; `newRow` while the
// row is being inserted.
NeedTraceTexts needTraceTexts(const server::RowNeed& need, bool newRow, const QString& unitName,
                              const QString& postName, const QString& fieldName);

// Deletes letter rows listed by the trace, in one transaction: each row is kept in the
// deleted-letter store, logged and deleted, and each affected header is unconfirmed and its
// summary recomputed. Returns the number of rows deleted.
int deleteTracedRows(db::Connection& a, const QList<qint64>& rowIds, int userId);

} // namespace letters
