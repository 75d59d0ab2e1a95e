#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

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

// The data of the organising hour rules window: the region's rules, the teaching groups they
// name, and the central site's rules of the region and province, read only.
class SamandehiRuleSets : public QObject
{
    Q_OBJECT

public:
    SamandehiRuleSets(db::Connection& a, const foundation::Session& s, QObject* parent = nullptr);
    ~SamandehiRuleSets() override;

    DataSet& rules() { return *m_rules; }
    DataSet& groups() { return *m_groups; }
    DataSet& siteRules() { return *m_site; }

    // The condition of the rule being posted: the two memos of the window.
    std::function<std::pair<QString, QString>()> conditionTexts;

    void open();
    void openSiteRules();
    // The region and province values of THISREGION and THISSTATE (the session's when unset).
    QList<int> siteRegions() const;
    QList<int> siteStates() const;

    // Puts the current rule into editing (or inserts one into an empty list).
    void editCurrent();

private:
    void beforePost(DataSet& d);

    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSet* m_rules;
    DataSet* m_groups;
    DataSet* m_site;
};

// The course, course field or grade choices of one rule (TFrmHourMngConditionMaker).
enum class RuleChoice { Course = 0, Field = 1, Grade = 2 };

struct ChoiceItem {
    int id;
    QString text; // id, ten blanks, name
};

QList<ChoiceItem> ruleChoiceItems(db::Connection& a, RuleChoice mode);
QList<int> chosenItems(db::Connection& a, RuleChoice mode, qint64 ruleId);
// Replaces the rule's choices of the kind by `ids`, in one transaction.
void saveChosenItems(db::Connection& a, RuleChoice mode, qint64 ruleId, const QList<int>& ids);

} // namespace need
