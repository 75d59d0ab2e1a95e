#pragma once

#include <QString>

namespace db
{
class Connection;
}

namespace server
{

// Writes a report's definition rows, as the designers store them (demo reports, tests).
class ReportRows
{
public:
    struct Header {
        int number = 0;
        QString name;
        int systemId = 7;
        int regionId = 0;
        bool standard = true; // IsAdvanced 1
        bool distinct = false;
        int groupMode = 0; // Cond of the advanced designer
        int storeMode = 0;
        int maxCount = 0;
    };
    struct Field {
        int fieldId = 0;
        QString alias;
        QString title;
        QString type = QStringLiteral("A");
        QString sort = QStringLiteral(" ");
        QString sortType = QStringLiteral("0");
        bool paging = false;
        QString function;
        QString formula; // CalculateL
        int groupNo = 0;
        QString showLevel;
        QString tempTag;
        bool hidden = false;
    };
    struct Condition {
        int fieldId = 0;
        QString alias;
        QString operand = QStringLiteral("0");
        QString value;
        QString dataType;
        QString open = QStringLiteral("-");
        QString close = QStringLiteral("-");
        QString table2;
        int table2Id = 0;
        int field2Id = 0;
        int boxes[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    };

    ReportRows(db::Connection& a, const Header& header);
    ReportRows(db::Connection& a, int reportId) : m_a(a), m_id(reportId) {}
    int id() const { return m_id; }

    void addFile(int tableId, const QString& join, const QString& alias);
    void addField(const Field& f);
    void addCondition(const Condition& c);
    void addGroupCondition(int group, const Condition& c);
    void addRelation(const QString& alias1, int field1, const QString& alias2, int field2);

private:
    db::Connection& m_a;
    int m_id = 0;
    int m_files = 0;
    int m_fields = 0;
};

// Builds the stored texts of a report (clauses and RepQuery in the connection's own dialect,
// values inline), then its view, its drill-down columns and, when asked, its report file.
// Throws ReportSqlError for a definition that cannot be built.
void storeReportSql(db::Connection& a, int reportId, int regionId = 0, bool reportFile = false);

} // namespace server
