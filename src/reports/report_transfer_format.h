#pragma once

// The layout of the report transfer file, shared by its writer and its reader: the tables and
// columns that travel and what a line of the file is.

#include <QByteArrayView>
#include <QLatin1String>
#include <QString>
#include <vector>

namespace reports::transfer
{

enum class Kind { Integer, Flag, Text };

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    const char* key; // the identity column, for the row order
    std::vector<Column> columns;
};

// The tables in section order, the header (P_RPG) first.
const std::vector<Table>& tables();

// The header's LastLevelSelect on both sides of the file.
inline const QString kImported = QStringLiteral("Imported");

// What a line of the file is to the reader.
enum class LineKind { Plain, Header, End, Section, Label };

// Classifies a line on the file's bytes (Windows-1256): structural lines are ASCII, and no other
// Windows-1256 character folds to an ASCII letter, so the bytes decide as the text would. A
// section or label gives its table, a label also its column (-1 when its table has no such
// column).
LineKind classify(QByteArrayView line, int* table = nullptr, int* column = nullptr);

// ASCII names compared without regard to case.
bool sameNoCase(QByteArrayView bytes, QLatin1String name);
// A table's index by name, a column's within its table; -1 when there is none.
int tableIndex(QByteArrayView name);
int columnIndex(int table, QByteArrayView name);

// "?,?,..." for count values.
QString placeholders(qsizetype count);

} // namespace reports::transfer
