/*
 * Lets a name column of a letter row be filled by choosing from a lookup. pickRowKey maps the name
 * column to its key column, finds the data set for that key and runs the search dialog on it. It
 * changes no row itself; setOnCurrentRow writes a value to the row.
 */
#include "letters/row_pickers.h"

#include "core/data_set.h"
#include "widgets/search_dialog.h"

#include <utility>

namespace letters
{

// Ignores case, and the first matching entry wins.
QString pickerKeyField(std::span<const RowPicker> pickers, const QString& nameField)
{
    for (const RowPicker& p : pickers)
        if (nameField.compare(QLatin1String(p.nameField), Qt::CaseInsensitive) == 0)
            return QLatin1String(p.keyField);
    return {};
}

namespace
{

// Compares the key exactly, case included. The result is null for an unknown key and also for a
// lookup the caller left unset.
DataSet* lookupFor(const RowLookups& l, const QString& keyField)
{
    const std::pair<const char*, DataSet*> byKey[] = {{"org_id", l.units},
                                                      {"post_id", l.posts},
                                                      {"train_field_id", l.fields},
                                                      {"train_type_id", l.hourTypes},
                                                      {"status_in_hokm", l.payStatuses},
                                                      {"status_in_personeli", l.personeliStatuses},
                                                      {"status_in_tovra", l.tovraStatuses}};
    for (const auto& [key, set] : byKey)
        if (keyField == QLatin1String(key)) return set;
    return nullptr;
}

} // namespace

PickedKey pickRowKey(QWidget* parent, std::span<const RowPicker> pickers, const RowLookups& lookups,
                     const QString& nameField)
{
    PickedKey picked{pickerKeyField(pickers, nameField), {}};
    DataSet* source = lookupFor(lookups, picked.field);
    // Without a lookup no dialog opens; the caller gets the field, possibly empty, and an empty
    // key.
    if (!source) return picked;
    QStringList names{QStringLiteral("id"), QStringLiteral("name")};
    QStringList captions{QStringLiteral("كد"), QStringLiteral("نام")};
    if (picked.field == QLatin1String("org_id")) {
        names << QStringLiteral("section_name") << QStringLiteral("shift_name");
        captions << QStringLiteral("دوره") << QStringLiteral("نوبت");
    }
    TFarsiSearchDLG dlg(parent);
    dlg.ShowWithColumns(source, QStringLiteral("name"), QStringLiteral("id"), names, captions);
    // The dialog's key "0" counts as no choice, so the key stays empty then.
    if (dlg.SelectedKey != QLatin1String("0")) picked.key = dlg.SelectedKey;
    return picked;
}

// A row already in edit simply takes the value. The set is left in edit mode, so posting the
// change is up to the caller.
void setOnCurrentRow(DataSet& set, const QString& field, const QVariant& value, NewRow newRow)
{
    if (!set.isEditing()) {
        if (!set.isEmpty())
            set.edit();
        else if (newRow == NewRow::Insert)
            set.insert();
        else
            set.append();
    }
    set.set(field, value);
}

} // namespace letters
