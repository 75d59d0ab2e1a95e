#pragma once

#include "statement_forms.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// The XML batch scripts of the clients' table copies, recognised whole: the script's structure
// is matched token by token against the two forms the clients send, the document it carries is
// read by an XML reader, and the rows are written with bound values of the site columns' own
// types. No part of the script runs as a statement.
namespace site
{

struct XmlBatchScript {
    enum class Kind { Export, UpdateInsert };
    Kind kind = Kind::Export;
    QString table;
    QString key;         // may be empty for Export
    QStringList columns; // the columns of the WITH list, in order
    QString document;    // the XML text of the script's literal
};

// Parses a request text as an XML batch script. Empty when the text does not begin as one
// (it is for the statement parser); otherwise the script, or the Persian reason it is refused
// in *error.
std::optional<XmlBatchScript> parseXmlBatchScript(const QString& text, QString* error);

// The rows of a script's document: for each <z_row>, one value per column (null when the row
// has no such attribute). False with the reason when the document is not one.
bool readXmlBatchRows(const QString& document, const QStringList& columns,
                      QList<QList<QVariant>>* rows, QString* error);

// Runs a parsed script in one transaction on the site database; the reply is the count packet,
// or a fault packet.
QByteArray runXmlBatchScript(QSqlDatabase& db, const XmlBatchScript& script);

struct XmlBatchRefusal {
    QString text; // Persian
};

// Writes a parsed script's rows through a runner, in the runner's transaction (a staged send's
// commit); throws XmlBatchRefusal when the script or its document is refused.
void writeXmlBatchScript(StatementRunner& runner, const XmlBatchScript& script);

// The one entry of the site service: the reply of a text that is an XML batch script (run or
// refused), or nothing when the text is not one.
std::optional<QByteArray> runSyncForm(QSqlDatabase& db, const QString& text);

} // namespace site
