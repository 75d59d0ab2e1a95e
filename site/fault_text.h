#pragma once

#include <QString>

// A database's message in Persian: those the site meets most (a missing table or column, a
// duplicate key, a missing value, a time limit, a busy database) said in Persian with the names
// they carry, whole; any other as it stands.
namespace site
{

QString persianFaultText(const QString& text);

} // namespace site
