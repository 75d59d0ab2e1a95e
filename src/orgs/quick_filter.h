#pragma once

class DataSet;
class QString;

namespace orgs
{

// Shows only the rows whose shown text of the field holds the value (case and the two kafs and
// yehs folded); an empty value shows every row. The filter replaces any record filter before.
void setContainsFilter(DataSet& set, int field, const QString& value);

} // namespace orgs
