#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <optional>

namespace foundation
{
struct Session;
}

namespace orgs
{

// Units of the session's region alive in the session's year that have statistics rows of the
// chosen year and period, with the number of rows (per form when asked).
QString orgsWithDetailsSql(const foundation::Session& s, int year, int period, bool perForm,
                           QVariantList* params);

// Active, never dissolved, not split-off units of the region in the school sections that keep
// statistics, without any statistics row in the current year and period.
QString orgsWithoutDetailsSql(const foundation::Session& s, QVariantList* params);

// Capacity norms: the scope a new norm gets from the installation level where it has none.
struct NormScope {
    QVariant regionId;
    QVariant stateId;
};
NormScope normScope(int installLevel, const foundation::Session& s, const QVariant& regionId,
                    const QVariant& stateId);

// The kinds of school a capacity norm is given by: the column, its list (key, and whether the
// list holds the active rows alone) and its title.
struct NormPart {
    const char* column;
    const char* table;
    const char* key;
    const char* title;
    bool active;
};
const QList<NormPart>& capacityNormParts();

// A norm is saved whole: the refusal naming the first of its parts or its two student counts
// that is empty.
std::optional<QString> capacityNormRefusal(const std::function<QVariant(const QString&)>& value);

// Class capacities: sections kept per course, and the refusal of a row without its keys.
bool sectionByCourse(int sectionId);
std::optional<QString> classCapacityRefusal(int sectionId, const QVariant& gradeId,
                                            const QVariant& fieldId, const QVariant& courseId);

} // namespace orgs
