#pragma once

#include "db/statement_form.h"
#include "statement_parser.h"

#include <memory>
#include <vector>

// The statement forms the site takes, in one list: a form that is not registered here is
// refused. Each form reads its statement from the parser's tokens into a Statement, which
// runs through a StatementRunner on the site's database.
namespace site
{

// Every form the site takes.
const std::vector<StatementForm>& statementForms();

// How the site reads a request: in the clients' dialect, with the site's forms.
const sqltree::Grammar& siteGrammar();

} // namespace site
