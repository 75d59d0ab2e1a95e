#pragma once

#include "need/need_row_check.h"
#include "widgets/banded_header.h"
#include "widgets/grid_tools.h"

#include <QWidget>
#include <functional>
#include <memory>

class DataGrid;
class DataSet;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;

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
struct LookupPick;
}

namespace need
{

// What the entry window passes to the forms it opens.
struct NeedFormArgs {
    qint64 orgId = 0;
    QString orgName;
    int yearId = 0;
    int statisticId = 0;
    int postKind = 1;
    QString criterionDate; // Jalali "yyyy/MM/dd"
};

// What the shell gives the need windows.
struct NeedHooks {
    // Shows a new window as a maximised child of the main window (a window of its own
    // without it).
    std::function<void(QWidget*)> showChild;
    // Opens the letters' batch check on a filter text (" and year_id =.. and org_id = .."),
    // to run at once; without it the saved letters are not checked here.
    std::function<void(QWidget* parent, const QString& filterText)> checkLetters;
};

// A grid column with its title.
struct NeedColumn {
    const char* field;
    const char16_t* title;
    bool readOnly = false;
};

// Writes a column of the current row, also one the grid shows read-only (its name next to a
// code, the control flags): those are the form's to fill.
void setField(DataSet& set, const QString& field, const QVariant& value);

// What the two first-stage forms share: the lookups, the working table names, the row rule
// check, the column lookups and pickers, and the save with the batch check after it.
class NeedFormBase : public QWidget
{
    Q_OBJECT

public:
    NeedFormBase(db::Connection& a, const foundation::Session& s, const NeedFormArgs& args,
                 bool teaching, NeedHooks hooks, QWidget* parent);
    ~NeedFormBase() override;

    qint64 orgId() const { return m_args.orgId; }
    const QString& criterionDate() const { return m_args.criterionDate; }
    QTabWidget* pages() const { return m_pages; }
    QLabel* headerLabel() const { return m_header; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    DataSet* RuleErrorList() const { return m_errors.get(); }
    DataSet* checkList() const { return m_check.get(); }
    // The persons the person pickers offer.
    DataSet* personList() const { return m_persons.get(); }

    // The row rule check: true when no rule is broken; otherwise the error window has been
    // shown over RuleErrorList.
    bool RunRowRuleCheck(const NeedRowValues& row);

    // "تائيد ابلاغ ها": ask, post, check, save, open the batch check, reload.
    void BtnOkClick();

    // A name for a working table of this session, unique to the window.
    static QString nextTableName(const char* base);

    // Leaving a column of the current row in edit: the names that go with its code.
    void columnExit(DataSet& set, const QString& field);

protected:
    // The common steps before a row is posted; throws Abort (silent) when a rule is broken.
    void commonBeforePost(DataSet& set);
    // The column-exit lookups and the pickers over `grid`.
    void installGridHandlers(DataGrid* grid);
    void addPicks(DataGrid* grid, bool teaching);
    // Pickers of the teaching form's own columns.
    virtual void extraPicks(QList<letters::LookupPick>& picks, DataSet* set)
    {
        (void)picks;
        (void)set;
    }
    // The row into edit (appended to an empty set), then `write`.
    static void intoEdit(DataSet& set, const std::function<void()>& write);
    // A list for the search dialog: its key column and the columns shown.
    static letters::LookupPick pickOf(DataSet* list, const QString& key, const QStringList& names);
    // The chart panel's pickers of a person, an hour type, a pay state and a tovra state.
    void panelPicks(letters::LookupPick& persons, letters::LookupPick& hourTypes,
                    letters::LookupPick& payStates, letters::LookupPick& tovraStates) const;
    QString nameOf(const QString& sql, const QVariant& code);
    // The name column of the person with this code among the persons the form may take (the
    // session's data region); null when there is none.
    QVariant personName(const QVariant& code, const QString& column) const;
    // What the chart panel is lent to run its writes: `grid`'s guard, without the grid's own
    // lookups of a changed person (the panel fills the name itself).
    std::function<bool(const std::function<void()>&)> panelGuard(DataGrid* grid);
    // A grid's columns and bands.
    void arrangeGrid(DataGrid* grid, const QList<NeedColumn>& columns,
                     const QList<BandedHeader::Band>& bands);
    // The header panel, the pages "ليست" (with listPage) and "چارت", and the buttons; with
    // `above`, a splitter between it and the pages.
    QWidget* buildFrame(const QString& header, QWidget* listPage, const QString& okText,
                        QWidget* above = nullptr);

    // Posts the working set when it is edited; false when the post was refused.
    virtual bool postPending() = 0;
    virtual QString checkProcedure() const = 0;
    virtual QString saveProcedure() const = 0;
    virtual QString rowTable() const = 0;
    virtual void reload() = 0;

    db::Connection& a;
    const foundation::Session& s;
    NeedFormArgs m_args;
    bool m_teaching;
    NeedHooks m_hooks;
    std::unique_ptr<DataSet> m_persons, m_hourTypes, m_payStates, m_personeliStates, m_tovraStates;
    std::unique_ptr<DataSet> m_errors, m_check;
    db::Rows m_errorRows, m_checkRows;
    QStringList m_tables; // dropped when the window goes
    // The region whose persons the form reads and writes by code (0: every region).
    int m_personRegion = 0;
    // Set while a picker or the chart panel writes the person itself.
    bool m_quietExit = false;

private:
    QTabWidget* m_pages = nullptr;

protected:
    QSplitter* m_splitter = nullptr;

private:
    QLabel* m_header = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace need
