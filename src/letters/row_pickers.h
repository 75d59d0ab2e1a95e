#pragma once

#include <QString>
#include <QVariant>
#include <span>

class DataSet;
class QWidget;

namespace letters
{

// A name column of a letter's rows that opens a lookup, and the row column that takes its key.
struct RowPicker {
    const char* nameField;
    const char* keyField;
};

// The key column that a name column picks into; empty when it opens no lookup.
QString pickerKeyField(std::span<const RowPicker> pickers, const QString& nameField);

// The lookups of a letter's rows, one for each key column a name column picks into.
struct RowLookups {
    DataSet* units = nullptr;             // org_id
    DataSet* posts = nullptr;             // post_id
    DataSet* fields = nullptr;            // train_field_id
    DataSet* hourTypes = nullptr;         // train_type_id
    DataSet* payStatuses = nullptr;       // status_in_hokm
    DataSet* personeliStatuses = nullptr; // status_in_personeli
    DataSet* tovraStatuses = nullptr;     // status_in_tovra
};

// A key column and the key chosen for it; an empty key when nothing was chosen.
struct PickedKey {
    QString field;
    QString key;
};

// The picker of a name column: its lookup in the search dialog (code and name; a unit also its
// section and shift).
PickedKey pickRowKey(QWidget* parent, std::span<const RowPicker> pickers, const RowLookups& lookups,
                     const QString& nameField);

// How a set without rows gets the row that takes a picked value.
enum class NewRow { Insert, Append };

// Puts a picked value on the current row, opened for editing first (a new row when the set has
// none).
void setOnCurrentRow(DataSet& set, const QString& field, const QVariant& value, NewRow newRow);

} // namespace letters
