#pragma once

// The table builder's data: the designed tables and, for the current one, its designed fields
// with the names of the dictionary rows they link to.

#include <QObject>
#include <QString>

class DataSet;

namespace db
{
class Connection;
}

namespace orgs
{

class TableBuilderData : public QObject
{
    Q_OBJECT

public:
    explicit TableBuilderData(db::Connection& a, QObject* parent = nullptr);

    DataSet& tables() const { return *m_tables; }
    DataSet& fields() const { return *m_fields; }

    // Reopens the table list and moves to the table with the id when it is above 0 (the first
    // row stays current when no row has it).
    void OpenTableDesigner(int tableId);
    // Reopens the fields of the current table (none while it has no id).
    void reopenFields();

    // The quick filters: column 0, 1 or 2 of the grid; each replaces its set's filter.
    void filterTables(int column, const QString& text);
    void filterFields(int column, const QString& text);

    // The types a designed field may have.
    static QStringList fieldTypes();

private:
    void shapeTables();
    void shapeFields();
    QVariant currentTableId() const;

    db::Connection& m_a;
    DataSet* m_tables;
    DataSet* m_fields;
};

} // namespace orgs
