#pragma once

#include "server/schema/dictionary_rows.h"

namespace server
{

// Dictionary rows of the columns of a letter header and of a letter row besides their keys,
// in the order of their tables.
QList<DictField> letterHeadColumns();
QList<DictField> letterRowColumns();

} // namespace server
