#pragma once

#include "server/letters_fixture.h"
#include "server/row_need.h"
#include "server/sign_check.h"

namespace rztest
{

// The need input of the row that the check arguments describe.
inline server::RowNeedInput rowNeedInput(const CheckArgs& c)
{
    server::RowNeedInput in;
    in.rowId = c.signId.toLongLong();
    in.orgId = c.orgId;
    in.postId = c.dPostId;
    in.trainFieldId = c.fieldId;
    in.startDate = server::dateFromText(c.start);
    in.endDate = server::dateFromText(c.end);
    in.hours = c.dHours;
    in.statusInTovra = c.tovra;
    in.yearId = c.yearId;
    return in;
}

} // namespace rztest
