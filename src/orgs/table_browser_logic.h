#pragma once

// The generic table browser's data: one described table opened with its dictionary titles,
// readable lookups beside its master columns, sequences filled on post, a condition search,
// a quick filter over the shown text of one column and a comma-separated import.

#include "core/data_dictionary.h"
#include "server/common/typed_condition.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class DataSet;

namespace db
{
class Connection;
}

namespace orgs
{

struct CsvImportOptions {
    bool deleteOld = false;
    // Turns the bytes of a text value into text; empty reads them as UTF-8.
    std::function<QString(const QByteArray&)> convertText;
    // Called after each line with the lines done and their count.
    std::function<void(int, int)> progress;
};

// The Iran System conversion of the import: DOS text in visual order to text.
std::function<QString(const QByteArray&)> iranSystemTextConverter();

struct CsvImportResult {
    int imported = 0;
    int failed = 0;
};

class TableBrowserData : public QObject
{
    Q_OBJECT

public:
    // A set that cannot write refuses every insert, edit and delete in the data layer.
    TableBrowserData(db::Connection& a, bool canWrite, QObject* parent = nullptr);
    ~TableBrowserData() override;

    // The session's region (0: every region): the rows shown, their lookups and every
    // condition keep to it. Set before OpenTable.
    void setRegion(int regionId) { m_regionId = regionId; }

    // Builds the set from the dictionary and opens it. A table the dictionary lacks opens with
    // all its columns under their names. The where text is a condition over the table (under
    // its alias), read as every typed condition is (server/common/typed_condition.h); one that
    // is refused or fails throws Abort with the Persian reason.
    void OpenTable(const QString& tableName, const QString& tableAlias, const QString& whereText);
    // Reopens with the condition added to the where text, read as the where text is; an empty
    // or "(1=1)" condition leaves the rows as they are. False when nothing changed. A refused
    // or failing condition throws Abort with the Persian reason and leaves the rows shown.
    bool applyCondition(const QString& condition);

    DataSet& query() const { return *m_query; }
    const TableClass& tableDef() const { return m_tableDef; }
    QString TableName;
    QString TableAlias;
    QString WhereText;
    bool canWrite() const { return m_canWrite; }
    // The administrator's browser shows the secrets (server/common/secret_data.h); any other
    // opens no secret table and shows no secret column or row.
    void setShowsSecrets(bool shows) { m_showsSecrets = shows; }

    // Quick filter on the shown text of a field; an empty value shows every row. False (and
    // nothing changed) for a lookup column.
    bool isSearchable(int field) const;
    bool setQuickFilter(int field, const QString& value);

    // The fields that take the values of an imported line, in order.
    QList<int> importFields() const;
    bool hasTextImportField() const;
    // Imports lines "v1,v2,..." in one transaction; a row that fails is skipped. Throws Abort
    // when the set cannot write and db::DbError when the old rows cannot be deleted (nothing is
    // then changed).
    CsvImportResult importCsv(const QByteArray& content, const CsvImportOptions& options);

private:
    struct Select {
        QString sql;
        QVariantList values;
    };
    // The SELECT of the rows kept with a read condition (empty: none).
    Select select(const QString& conditionSql, const QVariantList& conditionValues) const;
    // A typed condition over the browsed table as it runs; Abort with the reason when refused.
    server::ConditionRead readOver(const QString& text) const;
    void openShown(const Select& shown);
    void applyShape();
    void fillSequences(DataSet& d);
    void addLookup(const FieldClass& column);

    db::Connection& m_a;
    bool m_canWrite;
    bool m_showsSecrets = false;
    int m_regionId = 0;
    QString m_regionRows; // the condition that keeps the region's rows, or empty
    QVariantList m_regionValues;
    QString m_whereSql; // the where text as read
    QVariantList m_whereValues;
    Select m_shown;       // what the rows were read by
    QString m_secretRows; // the condition that leaves the secret rows out, or empty
    QVariantList m_secretValues;
    TableClass m_tableDef;
    DataSet* m_query;
    std::vector<std::unique_ptr<DataSet>> m_lookups;
    QString m_columns;
    QSet<QString> m_undescribedKeys;
    // Titles of the master columns, with "(کد)".
    QHash<QString, QString> m_codeTitles;
};

// The text that says how an import went.
QString importReport(const CsvImportResult& result);

} // namespace orgs
