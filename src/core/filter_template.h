#pragma once

#include "core/data_set_filter.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// A saved set of filter conditions: an ini file named after the template with the extension
// ".smf", sections Main (Create, Modify, Description, Protect) and Filter (AndOr, Field,
// Condition and Value numbered from 0).
struct FilterTemplate {
    QString created;  // date of the first save, "yyyy/MM/dd"
    QString modified; // date of the last later save
    QString description;
    bool protect = false;
    FilterConditions conditions;
};

// The templates of one folder (by default the user's data folder). Only checked names reach
// the file system: a name is never taken as a path.
class FilterTemplateStore
{
public:
    explicit FilterTemplateStore(const QString& folder = defaultFolder());

    // $REZARORUZU_DATA/filters, else the user's data folder's rezaroruzu/filters.
    static QString defaultFolder();
    // A plain file name: not empty, no folder separators, drive marks, wildcards, control
    // characters or leading dot, at most 100 characters.
    static bool isValidName(const QString& name);

    QString folder() const { return m_folder; }
    // Names of the templates, sorted, without the extension.
    QStringList names() const;
    std::optional<FilterTemplate> load(const QString& name) const;

    enum class SaveResult { Saved, Protected, BadName, WriteFailed };
    // Writes Create (or Modify when the file was saved before), Description and Protect, then
    // rewrites the Filter section. A protected template is left as it is.
    SaveResult save(const QString& name, const QString& description, bool protect,
                    const FilterConditions& conditions,
                    const QDate& today = QDate::currentDate()) const;

private:
    QString pathOf(const QString& name) const;

    QString m_folder;
};
