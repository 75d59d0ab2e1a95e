#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

class DataSet;
namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace need
{

// One box of a class's teaching-group chart; the root (-1) stands for the class.
struct ChartNode {
    int id;
    QString text;
    int parent;
};

// The teaching-group chart of one class, kept in the window's own temporary table until saved.
class TrainGroupChart
{
public:
    TrainGroupChart(db::Connection& a, QString table);

    const QString& table() const { return m_table; }
    int classId() const { return m_class; }
    // Drops and fills the table from the stored chart, with the root and, when the stored
    // chart is empty, the first teaching group of the class's distribution.
    void create(int classId);
    QList<ChartNode> nodes() const;
    // Inserting is refused while the root is the current node and the chart has more than it.
    bool canInsert(int current) const;
    // The teaching groups a new node may take (id, name).
    QList<std::pair<int, QString>> allowedGroups() const;
    // Adds the group under the parent; false when no group was chosen or it is not allowed.
    bool addNode(int groupId, int parent);
    // Moves a node under another; false for the root, a node under itself or its own branch.
    bool moveNode(int node, int parent);
    // Removes a node (never the root); its children move to its parent.
    bool deleteNode(int node);
    // SP_Save_TrainGroupsChart; throws DbError when it fails.
    void save();

private:
    db::Connection& m_a;
    QString m_table;
    int m_class = 0;
};

// The data of the letter-rule management window: classes, channels, bands, staff
// distribution and the teaching hours, with the lookups their grids show.
class ClassifyRuleSets : public QObject
{
    Q_OBJECT

public:
    ClassifyRuleSets(db::Connection& a, const foundation::Session& s, QObject* parent = nullptr);
    ~ClassifyRuleSets() override;

    DataSet& classes() { return *m_classes; }
    DataSet& bands() { return *m_bands; }
    DataSet& staff() { return *m_staff; }
    DataSet& hours() { return *m_hours; }
    DataSet& lookup(const QString& name);
    const QList<std::pair<int, QString>>& channels() const { return m_channels; }

    // The condition of the class being posted (the two memos of the window).
    std::function<std::pair<QString, QString>()> conditionTexts;
    // The chosen channel (0 for none).
    std::function<int()> currentChannel;

    void open();
    // The bands of the current class and channel (closed when either is missing), then the
    // distribution of the first band.
    void openBands();
    void openStaff();
    // The hours list under the filter's SQL (over T); empty shows every row.
    void openHours(const QString& filterSql);
    // Copies the previous band's distribution into the band after it ("کپي").
    int copyBand();

private:
    void classBeforePost(DataSet& d);
    void bandBeforePost(DataSet& d);
    void staffBeforePost(DataSet& d);

    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSet* m_classes;
    DataSet* m_bands;
    DataSet* m_staff;
    DataSet* m_hours;
    QList<std::pair<QString, DataSet*>> m_lookups;
    QList<std::pair<int, QString>> m_channels;
};

} // namespace need
