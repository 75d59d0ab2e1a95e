#pragma once

#include "core/data_set.h"
#include "core/shown_columns.h"
#include "letters/letter_checks.h"
#include "letters/letter_store.h"
#include "letters/sign_filter.h"
#include "server/common/school_year.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace db
{
class Connection;
class Tx;
} // namespace db

namespace foundation
{
struct Session;
}

namespace letters
{

// The add, edit and delete rights of the letter form (units 117, 118, 119).
struct LetterRights {
    bool insert = true;
    bool edit = true;
    bool remove = true;
};

// What the letter sets ask of the window: questions, notices and the rule-error list.
struct LetterPrompts {
    std::function<bool(const QString&)> ask; // Yes/No; true on Yes
    // A Yes/No question whose yes removes data (ask when unset); true on Yes.
    std::function<bool(const QString&)> askRemoval;
    std::function<void(const QString&)> inform; // plain message
    std::function<void(const QString&)> showDetails;
    std::function<void(const QList<RuleError>&)> showRuleErrors;
};

// The data sets of the letter form and what happens when a header or a row is inserted,
// saved or deleted: defaults, entry checks, ids, the archive offer, the rule check, the
// header summary and the change log. A save writes the row and its header in one
// transaction; a failure leaves the database as it was and the records in editing.
class LetterSets : public QObject
{
    Q_OBJECT

public:
    LetterSets(db::Connection& a, const foundation::Session& session, LetterRights rights,
               QObject* parent = nullptr);
    ~LetterSets() override;

    DataSet& header() { return *m_header; }
    DataSet& rows() { return *m_rows; }
    DataSet& persons() { return *m_persons; }
    // Opened on first use.
    DataSet& personSearch();
    DataSet& aliveUnits() { return *m_aliveUnits; }
    DataSet& unitNames() { return *m_unitNames; }
    DataSet& posts() { return *m_posts; }
    DataSet& fields() { return *m_fields; }
    DataSet& hourTypes() { return *m_hourTypes; }
    DataSet& payStatuses() { return *m_payStatuses; }
    DataSet& tovraStatuses() { return *m_tovraStatuses; }

    const LetterRights& rights() const { return m_rights; }
    LetterPrompts prompts;
    EntryState entry;
    // The rows grid has the focus: a new header starts a new row instead.
    bool rowsFocused = false;

    // The visible columns of the header and row grids, in their order.
    static const QList<ShownColumn>& headerColumns();
    static const QList<ShownColumn>& rowColumns();

    // Opens the lookups and person lists; the header set stays closed.
    void openLookups();
    // Headers of the session's region and year that meet the condition.
    void SetSignHeadFilter(const SqlCondition& condition);
    // The confirmation check boxes; rebuilds the header query with the kept condition.
    void setConfirmationFilter(bool confirmed, bool unconfirmed);
    const SqlCondition& keptCondition() const { return m_condition; }

    // Ctrl+S: the row, then the header. Throws what the save throws.
    void saveAll();
    // Alt+Backspace.
    void cancelAll();
    // Ctrl+L: the next secretariat number into the current header; `pickDate` gives the day.
    // Needs the edit right. False when nothing changed.
    bool nextLetterNumber(const std::function<QDate()>& pickDate);

    // A unit or post picked or left in the rows grid.
    void unitChosen(const QVariant& orgId);
    void postChosen(const QVariant& postId);

private:
    struct Snapshot {
        DataSetState state = DataSetState::Browse;
        QVariant key;
        QList<QPair<QString, QVariant>> values;
    };

    void wireHeader();
    void wireRows();
    void layOutHeader();
    void layOutRows();
    void openHeader(const QString& sql, const QVariantList& params);
    void reopenRows();
    void editHeaderInternally();

    enum class ArchiveAnswer { NotAsked, Yes, No };
    bool headerNumbered() const;
    void askArchiveFirst();
    void copyToArchive();
    void offerArchive();
    // The letter's region: its header's, or the session's for a new letter.
    int letterRegion(const DataSet& h) const;
    void checkPerson(const DataSet& h);
    void restoreAfterFailure();
    void showPendingFailure();
    void headerBeforePost(DataSet& h);
    void headerAfterPost(DataSet& h);
    void rowBeforePost(DataSet& r);
    void rowAfterPost(DataSet& r);
    void headerBeforeDelete(DataSet& h);
    void rowBeforeDelete(DataSet& r);
    void rowAfterDelete(DataSet& r);

    // One transaction around a chain of saves: the outermost step opens it, commits it at its
    // end, and a failure anywhere rolls it back and restores the records.
    bool enterChain();
    void finishChain(bool outer);
    void failChain();
    void dropStaleChain();
    Snapshot snapshot(DataSet& set) const;
    // The values of a snapshot that did not go back into its data set, as "field: value".
    QStringList unrestoredValues() const;
    // Puts the user's values back; what went wrong on the way is added to the failures.
    void restore(DataSet& set, const Snapshot& snap, QStringList& failures);
    template <class F> void guardedStep(bool outer, F&& body);

    db::Connection& m_a;
    const foundation::Session& m_session;
    LetterRights m_rights;
    std::optional<server::SchoolYearBounds> m_year;

    std::unique_ptr<DataSet> m_header, m_rows, m_persons, m_personSearch, m_aliveUnits, m_unitNames,
        m_posts, m_fields, m_hourTypes, m_payStatuses, m_personeliStatuses, m_tovraStatuses;

    SqlCondition m_condition;
    bool m_hasCondition = false;

    // header values when editing began
    QString m_storedLetterNo;
    int m_letterNoLength = -1; // of the stored letter number, read once
    QDate m_storedLetterDate;
    int m_hoursBefore = -1;
    qint64 m_savedRowId = 0;
    bool m_chainedSave = true;
    bool m_internalEdit = false;

    std::unique_ptr<db::Tx> m_tx;
    int m_chainDepth = 0;
    bool m_chainWrote = false;
    ArchiveAnswer m_archive = ArchiveAnswer::NotAsked;
    bool m_archiveCopied = false;
    bool m_numberCleared = false;
    QList<RuleError> m_pendingRuleErrors;
    QString m_pendingFailure;
    bool m_inAfterPost = false;
    bool m_restoring = false;
    Snapshot m_headSnap, m_rowSnap;
    QVariant m_assignedHeadId, m_assignedRowId;
    QString m_pendingNotice;
    QVariant m_seenOrg, m_seenPost;
};

} // namespace letters
