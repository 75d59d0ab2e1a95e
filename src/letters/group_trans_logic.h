#pragma once

#include <QStringList>

namespace db
{
class Connection;
}

namespace letters
{

// The letter group THISGRP (1 to 3); any other value, or none, is repaired to 1.
int readLetterGroup(db::Connection& a);
void writeLetterGroup(db::Connection& a, int group);

// Whether the installation may move from one letter group to another in the school year;
// the lines say why not (every line at once). Letter rows of every region count; the
// exempted persons are the region's.
struct GroupMove {
    bool allowed = true;
    QStringList lines;
};
GroupMove checkGroupMove(db::Connection& a, int from, int to, int regionId, int yearId);

} // namespace letters
