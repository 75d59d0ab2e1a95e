#pragma once

class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

class DataGrid;

namespace need
{

// The unit condition of a rule as its windows show it: the Persian text and the SQL text in
// two read-only memos (one shown at a time) and a row with "فرمول" and "SQL" ("SQL" switches
// the memos and reads "فارسي" while the SQL shows).
struct UnitConditionMemos {
    QPlainTextEdit* user = nullptr;
    QPlainTextEdit* sql = nullptr;
    QPushButton* formula = nullptr;
    QPushButton* toggle = nullptr;
    QHBoxLayout* buttons = nullptr; // ends with a stretch; a window may insert before it
};

// Builds the memos and buttons into `layout` (their parent is `owner`).
UnitConditionMemos addUnitConditionMemos(QWidget* owner, QVBoxLayout* layout);

// The formula editor over the unit register, started from the Persian text; when accepted
// both memos take its texts. The field list is read through the grid's guard.
bool editUnitCondition(db::Connection& a, const foundation::Session& s,
                       const UnitConditionMemos& memos, bool relatedOnly, DataGrid* guard,
                       QWidget* parent);

} // namespace need
