#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class DataSet;
namespace db
{
class Rows;
}

// A column of the search dialog that is shown with a title and gets a search box.
struct SearchColumn {
    int field; // field index of the data set
    QString title;
};

// Columns titled from the dictionary rows (al_fields of the set's table): every field, in order,
// for which a row has the same field_name (ignoring case; the first such row counts). With
// skipAudit, lastuser, lastchangedate, state_id and region_id are never shown.
QList<SearchColumn> searchColumnsFromDictionary(const DataSet& dataSet, const db::Rows& fields,
                                                bool skipAudit);
// Columns named by the caller with the captions at the same positions.
QList<SearchColumn> searchColumnsFromNames(const DataSet& dataSet, const QStringList& names,
                                           const QStringList& captions);
// The field names of a list written as callers write it for SQL: "('id','name')". Anything but
// quoted names is ignored, so the text never reaches SQL.
QStringList parseFieldNameList(const QString& list);
