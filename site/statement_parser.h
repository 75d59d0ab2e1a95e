#pragma once

#include "db/statement_parser.h"
#include "statement_tree.h"
