#pragma once

// A condition a user types (the formula editor's text, a stored rule, a schema's condition) as
// the program runs it: read by the typed statements' grammar as one expression over the tables
// the statement around it names, every other table it reads one of the dictionary's outside the
// system's own (security, keys, counters, the dictionary, logs), functions only of the typed
// list, and written again from its tree with every table it reads kept to a region. What runs
// is the tree written again, never the text typed. A refusal or a failure is told by a fixed
// Persian text that names the cause; never the engine's text nor a value of the database.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

namespace db
{
class Connection;
}

namespace server
{

// A table the statement around the condition reads, as the condition names it.
struct ConditionTable {
    QString table; // the dictionary's name; a leading "dbo." is dropped
    QString alias; // empty: the condition names the table itself
};

struct ConditionRead {
    QString refusal;     // empty when the condition was read
    QString sql;         // the expression written again: names quoted, values bound as "?"
    QVariantList values; // one per "?", in order
    // The whole check: SELECT 1 over the tables, each kept to the region, WHERE the expression.
    QString probeSql;
    QVariantList probeValues;
    // With ConditionGrammar::exchangeForms, over one table: the expression as the central site
    // is sent it (no region term), as the local copy runs it (names unquoted where plain), and
    // both again without the table's alias (its columns alone, or named by the table when the
    // expression has nested queries). Each takes `values`, in the same order.
    QString siteSql;
    QString localPlainSql;
    QString bareSiteSql;
    QString bareLocalSql;
    bool ok() const { return refusal.isEmpty(); }
    // The expression with its values written in as literals, for a statement that is a text
    // (a trigger's body, a condition put into a text with values of its own).
    QString inlined() const;
};

struct ConditionGrammar {
    // Functions of the program a kind of condition calls besides the typed list (the form
    // rules' sex check), lower case, with their argument count.
    QHash<QString, int> programFunctions;
    // Rows the statement around the condition holds under a name of its own (the letter check's
    // SH and SD): a nested query may read them by that name, with the columns of `table` and
    // `moreColumns`; they are the run's own rows, read as they are.
    struct RowSet {
        QString name;
        QString table;
        QStringList moreColumns;
    };
    QList<RowSet> rowSets;
    // A schema's condition: the texts of a copy are written too (ConditionRead::siteSql...).
    bool exchangeForms = false;
};

// Reads `text` over `over` for a region (0: every region). An empty text reads as empty and ok.
ConditionRead readCondition(db::Connection& a, const QList<ConditionTable>& over,
                            const QString& text, int regionId,
                            const ConditionGrammar& grammar = {});

// Reads the condition and runs its check read-only for one row: the Persian refusal or
// failure, empty when it runs.
QString checkCondition(db::Connection& a, const QList<ConditionTable>& over, const QString& text,
                       int regionId, const ConditionGrammar& grammar = {});

// Whether a condition may read the table at all (the system's own tables are refused).
bool conditionMayRead(const QString& table);

// The fixed texts.
QString conditionTableRefusal(const QString& table);
QString conditionFunctionRefusal(const QString& function);
QString conditionSyntaxRefusal(const QString& word);
QString conditionRunFailure();

} // namespace server
