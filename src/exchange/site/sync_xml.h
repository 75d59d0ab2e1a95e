#pragma once

#include "exchange/site/sync_columns.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The XML batches of a table copy: the rows as an XML document inside a script that the site
// takes whole.
namespace exchange
{

struct XmlField {
    QString name;
    SyncKind kind = SyncKind::Text;
};

// Writes the rows of one batch as the document the scripts carry: <xml> with the row-set
// namespaces, <rs_data>, one <z_row .../> a line with one attribute per non-null value.
// Every value is written as it is: & < > " ' and line breaks and tabs as entities, flags as
// 1/0, dates as yyyy-MM-ddTHH:mm:ss, numbers in the C locale, binary data in base64.
class XmlBatchWriter
{
public:
    explicit XmlBatchWriter(QList<XmlField> fields);
    void addRow(const QVariantList& values);
    int rowCount() const { return m_rows; }
    // The document; the writer is empty again afterwards.
    QString finish();

private:
    QList<XmlField> m_fields;
    QStringList m_names; // attribute names
    QString m_text;
    int m_rows = 0;
};

QString xmlAttributeText(const QVariant& value, SyncKind kind);

// The script of an ExportDataEx batch: the document prepared, the rows of the batch's keys
// deleted when a key column is given, the rows inserted, the document removed.
QStringList exportBatchScript(const QString& table, const QString& keyColumn,
                              const QList<XmlField>& fields, const QString& document);
// The script of an UpdateInsertEx batch: new keys inserted, then every row updated by the key.
QStringList updateInsertBatchScript(const QString& table, const QString& keyColumn,
                                    const QList<XmlField>& fields, const QString& document);

} // namespace exchange
