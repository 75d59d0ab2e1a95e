#pragma once

#include <QString>
#include <QVariant>

class DataSet;

// What a column holds; decides how values are read, shown, edited and compared.
enum class FieldKind { Text, Integer, LongInt, Float, Boolean, Memo, Blob, DateTime };

// A column shown by a lookup: the text of `resultField` in the row of `source` whose
// `sourceKey` equals this row's `keyField`.
struct LookupSpec {
    QString keyField;
    const DataSet* source = nullptr;
    QString sourceKey;
    QString resultField;
};

// One column of a data set.
struct Field {
    QString name;
    QString title; // the Persian title shown to users
    FieldKind kind = FieldKind::Text;
    int size = 0;
    bool visible = true;
    bool readOnly = false;
    bool inTable = false; // a column of the update table, written when posted
    bool isKey = false;   // part of the update table's key
    QString sequenceName; // fills the column of a new row left empty
    int displayWidth = 0; // pixels; 0 leaves it to the grid
    LookupSpec lookup;

    bool isLookup() const { return lookup.source != nullptr; }
    bool isDate() const { return kind == FieldKind::DateTime; }
    bool isNumeric() const
    {
        return kind == FieldKind::Integer || kind == FieldKind::LongInt || kind == FieldKind::Float;
    }
};

// The kind of a column from its declared SQL type (PRAGMA table_info, information_schema).
FieldKind fieldKindForDeclaredType(const QString& declaredType);
// The text size of a declared type such as VARCHAR(200); 0 when it has none.
int fieldSizeForDeclaredType(const QString& declaredType);

// A stored or assigned value in the form the data set keeps for the kind: QDateTime for dates
// (SQLite returns text), bool for flags, qlonglong for integers, double for floats. Null stays
// null; an empty text becomes null for every kind but text.
QVariant normalizeFieldValue(FieldKind kind, const QVariant& value);

// Reads a value typed as text for the kind; false when the text is no such value. Dates are
// Gregorian "yyyy/MM/dd" with an optional time.
bool parseFieldText(FieldKind kind, const QString& text, QVariant* value);

// The display text: dates as "yyyy/MM/dd" (with " HH:mm:ss" when not midnight), flags as
// "True"/"False", numbers without grouping.
QString fieldDisplayText(FieldKind kind, const QVariant& value);

// Orders two values of one kind; nulls first. <0, 0 or >0.
int compareFieldValues(FieldKind kind, const QVariant& a, const QVariant& b);
