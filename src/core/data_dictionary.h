#pragma once

#include "core/data_field.h"

#include <QList>
#include <QString>
#include <memory>

namespace db
{
class Connection;
}

// One al_fields row: a described column.
class FieldClass
{
public:
    int Id = 0;
    QString FieldName;
    QString FieldTitle;
    QString DataType;
    int FieldSize = 0;
    bool Hidden = false;
    QString Description;
    QString SequenceName;
    int MasterField = 0;
};

// The columns of a described table in al_fields.id order; owns its items.
class FieldList
{
public:
    int count() const { return int(m_items.size()); }
    const FieldClass& operator[](int index) const { return *m_items.at(index); }
    void append(const FieldClass& field) { m_items.push_back(std::make_shared<FieldClass>(field)); }
    // nullptr when no column has the name (compared without regard to case).
    const FieldClass* find(const QString& fieldName) const;

    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

private:
    QList<std::shared_ptr<const FieldClass>> m_items;
};

// One al_tables row with its columns. A name or id that the dictionary lacks gives Id 0,
// empty texts and no fields.
class TableClass
{
public:
    TableClass() = default;
    // Looks the table up by name, without regard to case.
    TableClass(db::Connection& a, const QString& tableName);
    static TableClass byId(db::Connection& a, int tableId);

    int Id = 0;
    QString TableName;
    QString TableTitle;
    QString Description;
    FieldList Fields;

private:
    void loadFields(db::Connection& a);
};

// The field a dictionary type word stands for: "string", "int", "float", "bit", "memo",
// "blob", "datetime", "LongInt" (without regard to case); any other word is text. The field
// carries the column's name, title, size, visibility and sequence.
Field CreateFieldForType(const FieldClass& field);
FieldKind fieldKindForType(const QString& dataType);
