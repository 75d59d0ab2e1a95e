/*
 * Packs rows into an XML document and writes the SQL Server scripts that load it. XmlBatchWriter
 * gathers rows and finish() hands over the document; a script function then places it in an
 * sp_xml_preparedocument call, reads the rows back through OPENXML and releases the handle at the
 * end. The writer's attribute names are what the WITH lists look up as '@name', so both sides need
 * the same field names. Scripts are returned as lists of lines.
 */
#include "exchange/site/sync_xml.h"

#include "db/values.h"

#include <QDateTime>
#include <QLocale>

namespace exchange
{

namespace
{

// The path has to match the elements XmlBatchWriter writes. The flag 1 selects attribute-centric
// mapping, which fits rows whose fields are attributes.
const QString kRowPath = QStringLiteral(" OPENXML (@idoc, '/xml/rs_data/z_row',1) ");

// Escaping the apostrophe also protects the script, where the document stands inside an N'...'
// literal. Line breaks and tabs become character references because an XML parser turns raw ones
// in attributes into blanks, and because opening() splits the document at line breaks.
void escapeInto(QString& out, const QString& text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        default:
            out += c;
        }
    }
}

// Such fields are left out of the scripts' column lists, though addRow still writes them as
// attributes.
bool skipped(const XmlField& f)
{
    return f.name.contains(QLatin1String("_strdate"), Qt::CaseInsensitive);
}

// L and W of the scripts, each with its last character made a blank.
void fieldLists(const QList<XmlField>& fields, bool bracketed, QString* l, QString* w)
{
    // For fields id and nm of a type T without brackets, l becomes "id,nm " and w becomes "id  T
    // '@id' ,nm  T '@nm'  ". Brackets go around the column name only, never into the '@' path.
    for (const XmlField& f : fields) {
        if (skipped(f)) continue;
        const QString name = bracketed ? QLatin1Char('[') + f.name + QLatin1Char(']') : f.name;
        *l += name + QLatin1Char(',');
        *w += name + QStringLiteral("  ") + FieldSqlType(f.kind) + QStringLiteral(" '@") + f.name +
              QStringLiteral("' ,");
    }
    // Each item ends in a comma, so the last one is blanked to keep the SQL valid. The test guards
    // the index when no field was listed.
    if (!l->isEmpty()) (*l)[l->size() - 1] = QLatin1Char(' ');
    if (!w->isEmpty()) (*w)[w->size() - 1] = QLatin1Char(' ');
}

QStringList opening(const QString& document)
{
    QStringList lines{QStringLiteral("DECLARE @idoc int"),
                      QStringLiteral("EXEC sp_xml_preparedocument @idoc OUTPUT, N'")};
    // The document ends in a line break, so the split leaves an empty last piece, which is
    // dropped. Breaks inside values are already escaped, so only the document's own lines are
    // split.
    lines += document.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    lines << QStringLiteral("'");
    return lines;
}

} // namespace

QString xmlAttributeText(const QVariant& value, SyncKind kind)
{
    switch (kind) {
    case SyncKind::Bit: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        // Values that are not bool are judged by their text: "True" and "2" give 1, while "0" and
        // an empty text give 0.
        const QString t = value.toString().trimmed();
        return (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t.toLongLong() != 0)
                   ? QStringLiteral("1")
                   : QStringLiteral("0");
    }
    case SyncKind::Integer:
    case SyncKind::BigInt: {
        // A text such as "12.5" does not convert to a whole number and is written through the
        // double instead, as 12.5.
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        return ok ? QString::number(n)
                  : QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case SyncKind::Float:
        // The shortest form that reads back as the same double, so 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case SyncKind::DateTime:
        return db::toDateTime(value).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case SyncKind::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case SyncKind::Text:
    case SyncKind::Memo:
        break;
    }
    return value.toString();
}

XmlBatchWriter::XmlBatchWriter(QList<XmlField> fields) : m_fields(std::move(fields))
{
    // The loop must use m_fields, since the parameter has been moved from.
    for (const XmlField& f : m_fields)
        m_names << f.name;
}

// Appends one row. The values must follow the order of the fields and be at least as many. The
// first row of a batch also writes the document's head.
void XmlBatchWriter::addRow(const QVariantList& values)
{
    if (m_rows == 0)
        m_text = QStringLiteral("<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
                                "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
                                "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                                "xmlns:z=\"#RowsetSchema\">\n<rs_data>\n");
    m_text += QLatin1String("\t<z_row");
    for (int i = 0; i < m_fields.size(); ++i) {
        const QVariant& v = values.at(i);
        // A null gets no attribute at all, which OPENXML reads back as NULL; an empty text is
        // still written as an empty attribute.
        if (v.isNull()) continue;
        m_text += QLatin1Char(' ') + m_names.at(i) + QStringLiteral("=\"");
        escapeInto(m_text, xmlAttributeText(v, m_fields.at(i).kind));
        m_text += QLatin1Char('"');
    }
    m_text += QLatin1String("/>\n");
    ++m_rows;
}

QString XmlBatchWriter::finish()
{
    QString out = std::move(m_text);
    // addRow writes the head, so a batch without rows needs it here to come out as a complete
    // document.
    if (m_rows == 0)
        out = QStringLiteral("<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
                             "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
                             "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                             "xmlns:z=\"#RowsetSchema\">\n<rs_data>\n");
    out += QLatin1String("</rs_data>\n</xml>\n");
    // Clearing the text and the count lets the writer start another batch; the next addRow sees
    // zero rows and writes a new head.
    m_text.clear();
    m_rows = 0;
    return out;
}

QStringList exportBatchScript(const QString& table, const QString& keyColumn,
                              const QList<XmlField>& fields, const QString& document)
{
    QString l, w;
    fieldLists(fields, false, &l, &w);
    QStringList lines = opening(document);
    // With a key column, table rows whose key occurs in the document are deleted first, so the
    // insert replaces them. Without one the script only inserts. Both statements read the same
    // @idoc, so it is released last.
    if (!keyColumn.isEmpty())
        lines << QStringLiteral("delete ") + table + QStringLiteral(" where ") + keyColumn +
                     QStringLiteral(" in (")
              << QStringLiteral(" SELECT   isnull( ") + keyColumn + QStringLiteral(",0)  from ")
              << kRowPath << QStringLiteral(" WITH (") + w + QStringLiteral(" ))");
    lines << QStringLiteral("insert into ") + table + QLatin1Char('(') + l + QLatin1Char(')')
          << QStringLiteral(" SELECT    ") + l + QStringLiteral("  from ") << kRowPath
          << QStringLiteral(" WITH (") + w + QStringLiteral(" )")
          << QStringLiteral("EXEC sp_xml_removedocument @idoc");
    return lines;
}

// Inserts the document's rows whose key the table lacks, then updates the table from the document
// by key. The update runs second and so also covers the rows just inserted, giving them the same
// values again. The isnull in the subquery matters: a single NULL in a NOT IN list would keep
// every row from being inserted.
QStringList updateInsertBatchScript(const QString& table, const QString& keyColumn,
                                    const QList<XmlField>& fields, const QString& document)
{
    QString l, w, s;
    fieldLists(fields, true, &l, &w);
    // The blanks are removed only for the comparison that keeps the key out of the SET list; the
    // SQL uses keyColumn as given. With fields id and nm and the key " id", s becomes "[nm] =
    // xmlquery.[nm] ".
    const QString key = keyColumn.simplified().remove(QLatin1Char(' '));
    for (const XmlField& f : fields) {
        if (skipped(f) || f.name.compare(key, Qt::CaseInsensitive) == 0) continue;
        s += QLatin1Char('[') + f.name + QStringLiteral("] = xmlquery.[") + f.name +
             QStringLiteral("],");
    }
    if (!s.isEmpty()) s[s.size() - 1] = QLatin1Char(' ');
    QStringList lines = opening(document);
    lines << QStringLiteral("insert into ") + table + QLatin1Char('(') + l + QLatin1Char(')')
          << QStringLiteral(" SELECT    ") + l + QStringLiteral("  from ") << kRowPath
          << QStringLiteral(" WITH (") + w + QStringLiteral(" )")
          << QStringLiteral(" where ") + keyColumn + QStringLiteral(" not in  ( select isnull(") +
                 keyColumn + QStringLiteral(",0) from  ") + table + QLatin1Char(')');
    lines << QStringLiteral("update  ") + table + QStringLiteral(" set ") + s +
                 QStringLiteral(" from (")
          << QStringLiteral(" SELECT    ") + l + QStringLiteral("  from ") << kRowPath
          << QStringLiteral(" WITH (") + w + QStringLiteral(" )) xmlquery ")
          << QStringLiteral(" where ") + table + QLatin1Char('.') + keyColumn +
                 QStringLiteral("=xmlquery.") + keyColumn;
    lines << QStringLiteral("EXEC sp_xml_removedocument @idoc");
    return lines;
}

} // namespace exchange
