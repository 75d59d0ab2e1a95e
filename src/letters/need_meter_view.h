#pragma once

class DataSet;
class QLabel;
class QProgressBar;

namespace db
{
class Connection;
}

namespace letters
{

// Shows the need meter of the current row of a set of letter rows on a label and a bar; false
// when the row has none (the need tab then stays closed).
bool showRowNeedMeter(db::Connection& a, const DataSet& rows, QLabel* text, QProgressBar* bar);

} // namespace letters
