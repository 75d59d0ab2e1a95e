#pragma once

#include "db/statement_render.h"
#include "statement_tree.h"
