#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Record;
struct Field;

// The conditions of the grid's filter dialog, in the order of their captions.
enum class FilterOp {
    Equal,
    NotEqual,
    LessOrEqual,
    GreaterOrEqual,
    Less,
    Greater,
    IsEmpty,
    IsNotEmpty,
    InList,
    Between,
};
constexpr int kFilterOpCount = 10;

// "مساوي", "نامساوي", ... by index.
const QStringList& filterOpCaptions();
// "و" and "يا".
QString filterAndWord();
QString filterOrWord();

// One row of the filter dialog: joined to the conditions before it with AND (or OR).
// The value is text as typed: a date as Jalali "yyyy/MM/dd", a list as "a,b,c", a range as "a,b".
struct FilterCondition {
    bool orJoin = false;
    QString field;
    FilterOp op = FilterOp::Equal;
    QString value;
    bool operator==(const FilterCondition&) const = default;
};

// Conditions evaluated over the loaded rows. AND binds before OR, as in SQL.
class FilterConditions
{
public:
    FilterConditions() = default;
    FilterConditions(QList<FilterCondition> conditions) : m_items(std::move(conditions)) {}

    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<FilterCondition>& items() const { return m_items; }
    bool operator==(const FilterConditions&) const = default;

    // True when the row passes; conditions on fields the row lacks pass.
    bool accepts(const Record& record) const;

private:
    QList<FilterCondition> m_items;
};

// Whether one value passes one condition; exposed for tests and the dialog's preview.
bool filterConditionHolds(const Field& field, const QVariant& value, FilterOp op,
                          const QString& text);
