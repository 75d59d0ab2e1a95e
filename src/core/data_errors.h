#pragma once

#include <QString>
#include <exception>

namespace db
{
class Connection;
}

// What the user is told about a failed data action.
struct DataActionFailure {
    QString message; // Persian; empty for a silent abort
    QString details; // the database's own text, for the details memo; empty for a check
};

// A database error as the user is told it, one shape everywhere: "خطا در بروز رساني پايگاه
// داده" with the server's Persian description when it has one; the database's own text only in
// the details.
DataActionFailure describeDbError(db::Connection& a, const QString& text);

// Describes the exception in flight: an Abort carries its message, a database error gets its
// Persian text from the server's description.
DataActionFailure describeDataFailure(db::Connection& a, std::exception_ptr error);

// The same without a connection (nothing open to ask for a description): a database error
// gets the headline, its own text in the details.
DataActionFailure describeDataFailure(std::exception_ptr error);

// The Persian text for a date the user typed that is no Jalali date.
QString invalidDateMessage();
