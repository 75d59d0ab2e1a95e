#pragma once

#include "db/statement_tree.h"

// The site reads its statements with the program's statement parser (db/statement_parser.h).
namespace site
{
using namespace sqltree;
} // namespace site
