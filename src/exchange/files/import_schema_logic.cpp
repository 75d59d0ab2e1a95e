/*
 * Supplies the captions, field rules, database reads and text edits that the import and export
 * editors rely on, without touching a widget. The functions keep no state between calls except
 * constant lists that are built on first use. Type codes are positions in the caption lists
 * counted from 1, and file type codes must be read together with the layout kind. Those that need
 * data take the caller's connection; of these, insertAutoPairs alone writes, storing what
 * autoPairs has worked out.
 */
#include "exchange/files/import_schema_logic.h"

#include "db/connection.h"
#include "db/id_sequences.h"
#include "db/rows.h"
#include "db/transaction.h"
#include "exchange/files/import_fields.h"
#include "expr/expression_parser.h"

namespace exchange
{

// The position of a caption is its code, so reordering or inserting entries would change the
// meaning of every ex_datatype already stored. The list lives until the program ends, so callers
// may keep the reference.
const QStringList& importFileTypeCaptions()
{
    static const QStringList list = {
        QStringLiteral("char"),          QStringLiteral("int"),
        QStringLiteral("long"),          QStringLiteral("byte"),
        QStringLiteral("unsigned char"), QStringLiteral("unsigned int"),
        QStringLiteral("unsigned long"), QStringLiteral("packed datatype"),
        QStringLiteral("float"),
    };
    return list;
}

// The same code means something else here than in the import list: 4 is "int" here and "byte"
// there. Choose the list by the layout kind before looking up a code.
const QStringList& exportFileTypeCaptions()
{
    static const QStringList list = {
        QStringLiteral("char[](رشته)"),
        QStringLiteral("char[] (عدد فشرده شده)"),
        QStringLiteral("char(  عدد بدون فشرده سازي)"),
        QStringLiteral("int"),
        QStringLiteral("long"),
        QStringLiteral("byte"),
        QStringLiteral("unsigned char"),
        QStringLiteral("unsigned int"),
        QStringLiteral("unsigned long"),
        QStringLiteral("long(تاريخ ذخيره شده به صورت عدد)"),
        QStringLiteral("char[3] (تاريخ ذخيره شده به صورت 3 بايتي)"),
        QStringLiteral("float"),
    };
    return list;
}

const QStringList& databaseTypeCaptions()
{
    static const QStringList list = {
        QStringLiteral("string"), QStringLiteral("int"),     QStringLiteral("float"),
        QStringLiteral("bit"),    QStringLiteral("blob"),    QStringLiteral("datetime"),
        QStringLiteral("memo"),   QStringLiteral("LongInt"), QStringLiteral("other"),
    };
    return list;
}

// Code 3 gives the entry at index 2. Null, text that is not a number, 0, negative codes and codes
// past the end all give an empty string, so callers need not check the code first.
QString captionOf(const QStringList& captions, const QVariant& code)
{
    bool ok = false;
    const int i = code.toInt(&ok) - 1;
    return ok && i >= 0 && i < captions.size() ? captions.at(i) : QString();
}

// SUM over no rows is null, so a layout without fields shows the bare label and not 0. A null id
// gives the same text without a query.
QString recordLengthText(db::Connection& a, const QVariant& schemaId)
{
    const QVariant sum =
        schemaId.isNull()
            ? QVariant()
            : a.scalar(QStringLiteral(
                           "SELECT SUM(length) FROM al_import_schema_fields WHERE schema_id = ?"),
                       {schemaId});
    return QStringLiteral("طول رکورد : ") + (sum.isNull() ? QString() : sum.toString());
}

// A null variant converts to 0, so the first field of a layout gets 1.
int nextFieldSeq(const QVariant& currentSeq)
{
    return currentSeq.toInt() + 1;
}

// Only a packed field of an import layout can fail, and only when its formula is empty. The form
// throws the returned text as the reason for refusing the post.
QString schemaFieldError(int importExport, const QVariant& exDatatype, const QString& formula)
{
    if (importExport == kImportLayout && exDatatype.toInt() == exPacked && formula.isEmpty())
        return QStringLiteral("براي فيلدهاي فشرده بايد فرمول فشرده سازي ثبت شود");
    return {};
}

// Export layouts are judged by the file type and import layouts by the database type; the other
// code is not looked at and may be null.
bool conversionApplies(int importExport, const QVariant& inDatatype, const QVariant& exDatatype)
{
    return importExport == kExportLayout ? exDatatype.toInt() == 1 : inDatatype.toInt() == inString;
}

// The kind has to be tested along with the code, because the export list gives its codes other
// meanings.
bool formulaApplies(int importExport, const QVariant& exDatatype)
{
    return importExport != kExportLayout && exDatatype.toInt() == exPacked;
}

// Reads the stored layout, not the editor's state. An unknown id or a null kind reads as 0 and is
// treated as an import layout. The sheet's name is left for the caller to set.
platform::XlsxTable layoutSheet(db::Connection& a, const QVariant& schemaId)
{
    const int kind =
        int(a.scalar(QStringLiteral("SELECT import_export FROM al_import_schemas WHERE id = ?"),
                     {schemaId})
                .toInt());
    const bool exportLayout = kind == kExportLayout;
    const db::Rows rows = a.query(QStringLiteral("SELECT name, length, in_datatype, ex_datatype "
                                                 "FROM al_import_schema_fields WHERE schema_id = "
                                                 "? ORDER BY seq, id"),
                                  {schemaId});
    platform::XlsxTable table;
    table.titles = {QStringLiteral("نام"), QStringLiteral("طول(بايت)")};
    // The titles and the cells below branch on the same flag and must stay in step: three columns
    // for an export layout, four for an import layout.
    if (exportLayout)
        table.titles << QStringLiteral("نوع در فايل");
    else
        table.titles << QStringLiteral("نوع در پايگاه داده") << QStringLiteral("نوع در فايل");
    for (int i = 0; i < rows.size(); ++i) {
        const db::Row r = rows[i];
        QVariantList row{r[QStringLiteral("name")], r[QStringLiteral("length")]};
        if (exportLayout) {
            row << captionOf(exportFileTypeCaptions(), r[QStringLiteral("ex_datatype")]);
        } else {
            row << captionOf(databaseTypeCaptions(), r[QStringLiteral("in_datatype")])
                << captionOf(importFileTypeCaptions(), r[QStringLiteral("ex_datatype")]);
        }
        table.rows << row;
    }
    return table;
}

// Each column yields one pair, matched or not, so the result is as long as the column list. The
// comparison is exact apart from outer spaces, so letter case counts. Two columns with the same
// title get the same field.
QList<QPair<qint64, QVariant>> autoPairs(db::Connection& a, const QVariant& tableId,
                                         const QVariant& schemaId)
{
    const db::Rows columns =
        a.query(QStringLiteral("SELECT id, field_title FROM al_fields WHERE table_id = ? "
                               "ORDER BY field_title, id"),
                {tableId});
    const db::Rows fields = schemaId.isNull()
                                ? db::Rows()
                                : a.query(QStringLiteral("SELECT id, name FROM "
                                                         "al_import_schema_fields WHERE "
                                                         "schema_id = ? ORDER BY seq, id"),
                                          {schemaId});
    QList<QPair<qint64, QVariant>> out;
    for (int c = 0; c < columns.size(); ++c) {
        const QString title = columns[c].text(QStringLiteral("field_title")).trimmed();
        QVariant match;
        // The loop stops at the first hit. With two fields of the same name, the one with the
        // lower seq wins, and the lower id decides between equal seq values.
        for (int f = 0; f < fields.size() && match.isNull(); ++f)
            if (fields[f].text(QStringLiteral("name")).trimmed() == title)
                match = fields[f][QStringLiteral("id")];
        out.append({columns[c].integer(QStringLiteral("id")), match});
    }
    return out;
}

// The pairs are worked out before the transaction starts, so it covers just the inserts and their
// ids. The commit is reached only when every insert went through. The returned count includes
// columns without a matching field, since they get a row as well.
int insertAutoPairs(db::Connection& a, qint64 mapId, const QVariant& tableId,
                    const QVariant& schemaId)
{
    const QList<QPair<qint64, QVariant>> pairs = autoPairs(a, tableId, schemaId);
    db::Tx tx(a);
    for (const auto& p : pairs) {
        const qint64 id =
            db::GetNextSeqId(a, QStringLiteral("ALIMPORTMAPFIELDS"),
                             QStringLiteral("al_import_map_fields"), QStringLiteral("id"));
        // A column without a match is stored with an integer null in schema_field_id, which leaves
        // it in the map without a field.
        a.exec(QStringLiteral("INSERT INTO al_import_map_fields (id, map_id, field_id, "
                              "schema_field_id) VALUES (?, ?, ?, ?)"),
               {id, mapId, p.first,
                p.second.isNull() ? QVariant(QMetaType(QMetaType::Int)) : p.second});
    }
    tx.commit();
    return int(pairs.size());
}

// A caret outside the text is first moved to the nearest end. For "ab" with the caret at 1 and the
// piece "X", the result is "a X b" and the caret becomes 4, just before the "b", so a further
// piece follows the first.
QString insertAtCaret(const QString& text, int& caret, const QString& piece)
{
    caret = qBound(0, caret, int(text.size()));
    const QString before = text.left(caret) + u' ' + piece + u' ';
    const QString after = text.mid(caret);
    caret = int(before.size());
    return before + after;
}

const QList<FormulaPiece>& formulaPieces()
{
    static const QList<FormulaPiece> list = [] {
        // Taken from the parser itself, so the inserted calls keep to the syntax it accepts if the
        // separator is ever changed.
        const QString sep = QString(TExpressionParser::ArgumentSeparator);
        const QString group = QStringLiteral("توابع پرکاربرد");
        // Builds the text of a call with two arguments: the name, then in parentheses InputStr,
        // the separator and '1' for the first piece below. The quotes around '1' belong to the
        // formula text.
        const auto call = [&](const char* name, const char* first, const char* second) {
            return QString::fromLatin1(name) + u'(' + QString::fromLatin1(first) + sep +
                   QString::fromLatin1(second) + u')';
        };
        return QList<FormulaPiece>{
            {group, QStringLiteral("نيمه بالاي بايت"), call("HHalf", "InputStr", "'1'")},
            {group, QStringLiteral("نيمه پايين بايت"), call("LHalf", "InputStr", "'1'")},
            {group, QStringLiteral("تبديل تاريخ long به تاريخ"), QStringLiteral("LongToDate()")},
            {group, QStringLiteral("تبديل سه بايت به تاريخ"),
             call("ThreeByteToDate", "''", "'UseThree'")},
            {group, QStringLiteral("تيديل بايت به عدد"), call("ByteVal", "InputStr", "'1'")},
            {group, QStringLiteral("باز کردن عدد فشرده نيم بايتي "),
             call("ConvertHalfDigit", "InputStr", "'1'")},
            {QString(), QStringLiteral("رشته ورودي"), QStringLiteral("InputStr")},
        };
    }();
    return list;
}

} // namespace exchange
