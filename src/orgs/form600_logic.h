#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace orgs
{

// Breakdowns of a statistics row, as the form's axes number them.
enum Breakdown { NoBreakdown = 0, ByField = 1, ByBase = 2, ByCourse = 3, ByGroup = 4 };

// One column of the entry grid.
struct TFormField {
    int FieldId = 0;
    QString FieldName; // the b_org_details column
    QString FieldTitle;
    QString GroupName;
    QString ChecksumSql;
    QString ChecksumMessage;
    bool Mandatory = false;
    int AxisId = -1; // the column-axis breakdown id; -1 without a column axis
    QString AxisName;
};

// A formatted cell that has a database row, with the text last loaded or saved.
struct TOldValue {
    QString RowId;
    int Col = 0;
    int Row = 0;
    QString Value;
};

struct ListItem {
    int id = 0;
    QString name;
};

// A refusal of the entry: the Persian message and, for a cell, where it is.
struct EntryError {
    QString message;
    int row = -1;
    int col = -1;
};

// What the statistical form entry decides, without a window: the form's definition, the
// breakdown lists and axes, the formatted grid's cells with what the database holds, and the
// checks and writes of a save.
class Form600Logic
{
public:
    Form600Logic(db::Connection& a, const foundation::Session& s);

    // False (with loadError) when the form cannot be entered; a form that does not exist loads
    // as an empty window (true, exists() false).
    bool LoadForm600(int formId, qint64 unitId, int unitSex);
    QString loadError;

    bool exists() const { return m_exists; }
    bool formatted() const { return m_formatted; }
    QString caption() const { return m_caption; }
    QString description() const { return m_description; }
    int FormId = 0;
    qint64 UnitId = 0;
    int ColAxis = 0;
    int RowAxis = 0;
    bool uses(int breakdown) const { return m_uses.value(breakdown); }
    // A breakdown's own list is shown when the form uses it and it is not an axis.
    bool listShown(int breakdown) const;
    QList<ListItem> listItems(int breakdown) const { return m_lists.value(breakdown); }

    QList<ListItem> years;
    QList<ListItem> periods;
    int year = 0;
    int period = 0;
    // the chosen id of each shown list; absent when nothing is chosen
    QHash<int, int> selected;
    bool selectionComplete() const;

    QList<TFormField> FormFields;
    // formatted grid: heading of each data row and its breakdown id
    QStringList RowHeadings;
    QList<int> RowKeys;
    int headerRows() const { return ColAxis > 0 ? 3 : 2; }
    // header texts of a column, top first
    QStringList columnHeaders(int col) const;

    // cells[row][col]: the text of each formatted cell
    QVector<QVector<QString>> cells;
    QList<TOldValue> OldValues;
    void LoadGridData();

    // Plain mode: the statement and values of the rows shown for the chosen year, period and lists.
    QString plainSql(QVariantList* params) const;
    // Fills a new or edited plain row's keys; nullopt when a list has no choice (refused silently).
    // Checks the mandatory fields and checksums of a plain row (values by column name).
    std::optional<EntryError> checkPlainRow(const QHash<QString, QVariant>& row) const;

    // Checks of the formatted grid, then the save in one transaction. A refusal or a database
    // error leaves the database and OldValues as they were; ChangedData is set by a save.
    std::optional<EntryError> CheckGridChecksums() const;
    std::optional<EntryError> checkMandatory() const;
    std::optional<EntryError> checkNumbers() const;
    void save(); // throws db::DbError
    bool ChangedData = false;

    // The number a cell holds; nullopt for a text that is not a whole number.
    static std::optional<qint64> cellNumber(const QString& text);

private:
    QList<ListItem> readList(int breakdown, bool forAxis, bool rowAxis) const;
    const TOldValue* oldValue(int col, int row) const;
    QVariant breakdownValue(int breakdown, int col, int row) const;
    void SaveCell(int col, int row, const QString& text, QList<TOldValue>& olds);
    void ClearEmptiedCells(QList<TOldValue>& olds);
    QString conditionOf(int breakdown) const;

    db::Connection& m_a;
    const foundation::Session& m_s;
    bool m_exists = false;
    bool m_formatted = false;
    QString m_caption;
    QString m_description;
    QHash<int, bool> m_uses;
    QHash<int, QString> m_conditions;
    QHash<int, QList<ListItem>> m_lists;
};

// The breakdown column of b_org_details.
QString breakdownColumn(int breakdown);

} // namespace orgs
