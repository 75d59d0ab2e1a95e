#pragma once

#include "platform/xlsx_writer.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace db
{
class Connection;
}

// What the layout, map and packed-formula editors decide, apart from their widgets.
namespace exchange
{

// Access units of the layout editor's rows.
inline constexpr int kSchemaInsertUnit = 130;
inline constexpr int kSchemaEditUnit = 131;
inline constexpr int kSchemaDeleteUnit = 132;

// import_export of a layout.
inline constexpr int kImportLayout = 1;
inline constexpr int kExportLayout = 2;

// Captions of the type codes, code 1 first.
const QStringList& importFileTypeCaptions();
const QStringList& exportFileTypeCaptions();
const QStringList& databaseTypeCaptions();
// The caption of a code; empty for a code without one.
QString captionOf(const QStringList& captions, const QVariant& code);

// "طول رکورد : " and the sum of the layout's field lengths.
QString recordLengthText(db::Connection& a, const QVariant& schemaId);

// The seq of a field inserted while `currentSeq` is the current row's (null: none).
int nextFieldSeq(const QVariant& currentSeq);

// Why a field cannot be saved as it stands; empty when it can.
QString schemaFieldError(int importExport, const QVariant& exDatatype, const QString& formula);

// Whether the text conversion check applies: a string field of an import layout, a
// "char[]" field of an export layout.
bool conversionApplies(int importExport, const QVariant& inDatatype, const QVariant& exDatatype);
// Whether the packed-formula page applies.
bool formulaApplies(int importExport, const QVariant& exDatatype);

// The layout as a worksheet: one row per field in seq order with its name, length and type
// captions (database and file type for an import layout, file type for an export layout).
platform::XlsxTable layoutSheet(db::Connection& a, const QVariant& schemaId);

// Pairings of a new map: for every column of the table (in title order) its al_fields id and
// the id of the first layout field (in seq order) whose trimmed name equals the column's
// trimmed title, or a null id.
QList<QPair<qint64, QVariant>> autoPairs(db::Connection& a, const QVariant& tableId,
                                         const QVariant& schemaId);
// Writes those pairings for map `mapId` in one transaction; returns how many.
int insertAutoPairs(db::Connection& a, qint64 mapId, const QVariant& tableId,
                    const QVariant& schemaId);

// The formula builder's editing step: the text before the caret, a space, the piece, a space
// and the text after it. `caret` becomes the position after the inserted piece.
QString insertAtCaret(const QString& text, int& caret, const QString& piece);

// The formula builder's tree of common pieces: group caption, then (caption, text) pairs, with
// the argument separator of the expression language.
struct FormulaPiece {
    QString group; // empty for a top-level item
    QString caption;
    QString text;
};
const QList<FormulaPiece>& formulaPieces();

} // namespace exchange
