#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace letters
{

// A condition over the header view under the alias h, with its values bound to the `?` marks.
struct SqlCondition {
    QString sql;
    QVariantList params;
    bool operator==(const SqlCondition&) const = default;
};

// What the letter filter dialog holds. Texts as typed; lookup ids 0 and list positions -1
// mean "not chosen".
struct SignFilterCriteria {
    // the person
    QString codeFrom, codeTo;
    QString nationalNo;
    QString firstName, lastName;
    QString birthCertNo;
    QString birthFrom, birthTo; // Jalali "yyyy/mm/dd"
    QString yearsFrom, yearsTo;
    int employeeType = 0; // b_employee_types
    int empStatus = 0;    // p_employee_types
    int marital = -1;     // 0..3
    int sex = -1;         // 0 man, 1 woman
    int expertRank = -1;  // 0..5
    bool employed = false;
    // the header
    qint64 orgId = 0;
    int postId = 0;
    int orgSex = -1; // 0..2
    int sectionId = 0;
    int trainGroupId = 0;
    int trainFieldId = 0;
    // any row
    qint64 orgId2 = 0;
    int postId2 = 0;
    int orgSex2 = -1;
    int sectionId2 = 0;
    int trainGroupId2 = 0;
    int trainFieldId2 = 0;
};

// The messages of the entries that are not valid, in the order they are tested.
QStringList validateSignFilter(const SignFilterCriteria& c);

// The condition of valid criteria; "((1=1))" when nothing was entered.
SqlCondition buildSignFilter(const SignFilterCriteria& c);

// Empty, "0" or a non-zero signed 32-bit integer.
bool isWholeNumber(const QString& text);
// Empty, or one to ten digits: national numbers are ten-digit texts, often with leading zeros.
bool isNationalNumber(const QString& text);

} // namespace letters
