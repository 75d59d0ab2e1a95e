#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DataSet;

// A column a grid shows, with its title.
struct ShownColumn {
    QString name;
    QString title;
};

// Shows only the listed columns of an open set, under their titles.
void showOnlyColumns(DataSet& set, const QList<ShownColumn>& shown);

// The columns of (name, title) literals, the titles UTF-16 or UTF-8.
QList<ShownColumn> shownColumns(const QList<QPair<const char*, const char16_t*>>& list);
QList<ShownColumn> shownColumns(const QList<QPair<const char*, const char*>>& list);
