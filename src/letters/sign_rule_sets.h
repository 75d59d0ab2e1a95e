#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class DataSet;

namespace db
{
class Connection;
}

namespace foundation
{
struct Session;
}

namespace letters
{

// Where a new rule applies: filled into its empty region and province by the installation
// level (0 region office, 1 province, 2 central). Region 1000 is shared by every region.
struct RuleScope {
    QVariant regionId;
    QVariant stateId;
};
RuleScope ruleScope(int installLevel, int sessionRegion, int sessionState);

// One condition of a rule, kept as the user's Persian text and as SQL, over the table the
// rule check names by its alias.
struct RuleCondition {
    QString userColumn;
    QString sqlColumn;
    QString table; // as given to the formula editor
    QString alias; // as the rule check binds it
    int dictionaryId = 0;
    bool visibleOnly = false;
};

enum class RuleKind {
    Edit,  // b_SignRules: an error with its code and message
    Hours, // b_SignHoursRules: the weekly obligatory hours
};

// The rights of a rule editor: insert, edit and delete units.
struct RuleRightUnits {
    int insert = 0;
    int edit = 0;
    int remove = 0;
};

// The data of a rule editor: the rules of its table with their save checks, and the province
// and region lists of their lookups.
class SignRuleSets : public QObject
{
    Q_OBJECT

public:
    // The sets become children of `parent`, so that a form lock reaches them.
    SignRuleSets(db::Connection& a, const foundation::Session& session, RuleKind kind,
                 QObject* parent);
    ~SignRuleSets() override;

    // The header, row, person and unit conditions, in that order.
    enum Part { Header, Row, Person, Unit, PartCount };
    static const QList<RuleCondition>& conditions();
    static RuleRightUnits rightUnits(RuleKind kind);
    static QString tableName(RuleKind kind);

    RuleKind kind() const { return m_kind; }
    DataSet& rules() { return *m_rules; }
    DataSet& states() { return *m_states; }
    DataSet& regions() { return *m_regions; }

    // Opens the lists and every rule of the table.
    void open();

    // The editor's answer for a condition: both texts into the current rule, which goes into
    // edit (or insert, when there is none).
    void setCondition(Part part, const QString& userText, const QString& sqlText);
    // A picked province or region; an empty key or "0" changes nothing.
    void setState(const QString& key);
    void setRegion(const QString& key);

    // The visible grid columns, in order, with their titles.
    struct Column {
        QString name;
        QString title;
    };
    static QList<Column> gridColumns(RuleKind kind);

private:
    void beforePost(DataSet& d);
    void editCurrent();
    void setScopeColumn(const QString& field, const QVariant& value);

    db::Connection& m_a;
    const foundation::Session& m_session;
    RuleKind m_kind;
    DataSet* m_rules;
    DataSet* m_states;
    DataSet* m_regions;
};

} // namespace letters
