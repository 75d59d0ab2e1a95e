/*
 * Declares the modal dialog in which a report definition is edited, together with the list box
 * that receives its conditions. A caller constructs the dialog, fills the public input fields and
 * setHeader, shows it, and then reads the output and the state accessors. User input reaches the
 * dialog through Qt event overrides and an event filter, while the public action methods can also
 * be called directly. The groups, the alias register and the table ids live in private members
 * beside the widgets, so a change to one side has to be carried over to the other.
 */
#pragma once

#include "reports/report_design_adv.h"

#include <QDialog>
#include <QListWidget>

// Forward declarations are enough for controls held only by pointer. QDialog and QListWidget need
// their full headers because classes here derive from them.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace reports
{

class ReportDesignGrid;
// Declared early because the two classes refer to each other: each group box keeps a pointer to
// the dialog, and the dialog keeps a list of group boxes.
class TfrmRpgDetails3;

// One of the nine group boxes: takes drops of condition rows from the condition grid.
class GroupListBox : public QListWidget
{
    Q_OBJECT
public:
    // The form is passed separately from the parent, so a box can sit inside a nested container
    // and still reach the dialog.
    GroupListBox(TfrmRpgDetails3* form, int group, QWidget* parent);
    int group() const { return m_group; }

protected:
    // Qt delivers a drop only where the preceding drag enter and move events were accepted, so
    // these three overrides have to agree on what they take.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TfrmRpgDetails3* m_form;
    int m_group;
};

// The advanced report designer: files, columns and conditions gathered into nine groups, AND
// inside and OR between (or the reverse). Shown modally by the report list.
class TfrmRpgDetails3 : public QDialog
{
    Q_OBJECT

public:
    // The connection and session are kept as references, so both must outlive the dialog. A
    // temporary session would compile here and leave a dangling reference.
    TfrmRpgDetails3(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TfrmRpgDetails3() override;

    // ---- inputs set by the list before showing ----
    int ReportId = 0;
    int OpenedRepNo = 0;
    int SystemId = 7;
    bool EditMode = false;
    int InitialStoreMode = 0;
    int InitialMaxCount = 100;
    int FileReportNo = 0;
    bool ReadOnly = false;
    bool AllRegions = false;
    void setHeader(int number, const QString& title, const QString& comment, bool reportFile,
                   bool distinct);
    // ---- output ----
    int SavedRepNo = 0;

    // ---- controls (tests and the list reach them) ----
    QLineEdit* txtRepID = nullptr;
    QCheckBox* chkSetDistinct = nullptr;
    QCheckBox* chkReport = nullptr;
    QLineEdit* txtComment = nullptr;
    QPlainTextEdit* mmoReportTitle = nullptr;
    QListWidget* lbxInputFile = nullptr;
    QListWidget* lbxJoinType = nullptr;
    ReportDesignGrid* stgFieldList = nullptr;
    ReportDesignGrid* stgCondition = nullptr;
    ReportDesignGrid* stgRelation = nullptr;
    QWidget* pnlTitleReport = nullptr;
    QWidget* pnlShowFields = nullptr;
    QWidget* pnlConditions = nullptr;
    QWidget* pnlRelation = nullptr;
    QWidget* pnlMain = nullptr;
    QWidget* pnlHelp = nullptr;
    QCheckBox* chkAuto = nullptr;
    QComboBox* cmbStoreMode = nullptr;
    QSpinBox* txtMaxCount = nullptr;
    QRadioButton* rdoLoadAll = nullptr;
    QRadioButton* rdoLoadStepped = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnConvert = nullptr;
    QPushButton* btnCondition = nullptr;
    QToolButton* ImgAnd = nullptr;
    QToolButton* ImgOr = nullptr;
    QLabel* lblCalculate = nullptr;
    QList<GroupListBox*> groupBoxes;
    QList<QLabel*> lblIn, lblOut;
    QPushButton* btnFileHelp = nullptr;
    QPushButton* btnFieldHelp = nullptr;
    QPushButton* btnCondHelp = nullptr;

    // ---- state ----
    int groupMode() const { return m_groupMode; }
    bool saved() const { return m_saved; }
    bool lastTestFailed() const { return m_lastTestFailed; }
    // Returns a view of the live groups, not a copy: later edits show through it, and it must not
    // be used after the dialog is destroyed.
    const adv::ConditionGroups& groups() const { return m_groups; }
    const adv::AliasRegister& aliasRegister() const { return m_register; }
    // Unlike the two accessors above, this returns by value, so the result is a snapshot that
    // later edits do not touch.
    adv::Files files() const;

    // ---- actions (keys and clicks call these) ----
    void SetGroupMode(int mode);
    void AddFileEntry(int tableId, const QString& tableTitle);
    bool RemoveSelectedFile();
    void RemoveRelationsOfFile(const QString& alias);
    // Leaving the relation grid: its incomplete rows dropped, then the relations checked.
    bool RelationsComplete();
    bool addAutomaticRelation();
    void PanelKeys(QWidget* from);
    // Receives only the target group, so the dragged row must be found elsewhere; AddToGroup is
    // given both.
    void GroupDrop(int group);
    void AddToGroup(int row, int group);
    void RemoveFromGroup(int group, int index);
    void copyConditionRow();
    bool SaveReport();
    void btnSaveClick();
    void quickSave();
    void btnConvertClick();
    void showHelp(int which);
    bool pickTableForFile();
    void openRelationDialogForFile();
    void showFileContents();
    void pickFields();
    void pickConditionField();
    void pickOperator();
    void pickConditionValue();
    void pickSecondTable();
    void pickRelationField(int cell);
    void openRelationDialogForCondition();
    void btnCalculateClick();
    void fieldCellAction(int cell);
    void CompactSortNumbers();
    void RenumberSerials();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Returning true stops the event from reaching the watched widget; returning false lets it
    // through.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // QDialog calls this directly on Escape, without a close event, so closeEvent alone would not
    // catch every way out.
    void reject() override;

private:
    void buildHeader();
    void buildFields();
    void buildConditions();
    void buildGroups();
    void buildBottom();
    void buildRelations();
    void FormShow();
    void loadDefinition();
    void applyReadOnly();
    void setPanelsEnabled(bool on);
    bool fileListKey(QKeyEvent* key);
    bool joinListKey(QKeyEvent* key);
    bool MoveFocusUpDown(QObject* watched, QKeyEvent* key);
    bool fieldGridKey(QKeyEvent* key);
    bool conditionGridKey(QKeyEvent* key);
    bool relationGridKey(QKeyEvent* key);
    void enterRelationGrid();
    void windowKey(QWidget* from, QKeyEvent* key);
    // The blank row has no entry in m_tableIds. With three files the list shows four rows but
    // there are three ids, so index 3 is valid in the list and out of range in the ids.
    void ensureTrailingBlankFile();
    void dropTrailingBlankFile();
    void refreshGroupBoxes();
    void placeFormulaButton();
    void placeCalendarButton();
    void leaveConditionGrid();
    // Coming into the condition grid from elsewhere: its blank row to type into.
    void enterConditionGrid();
    void leaveFieldGrid();
    int storeMode() const;
    int fileIndexOfAlias(const QString& alias) const;
    // The pointer arguments are optional outputs and default to null, so each must be tested
    // before it is written.
    QString fieldTitle(const QString& fieldId, QString* dataType = nullptr,
                       QString* masterField = nullptr, QString* tableTitle = nullptr);
    // A pick over the statement; the chosen keys and texts (empty when nothing was chosen).
    QPair<QStringList, QStringList> pick(const QString& sql, const QVariantList& params,
                                         const QString& display, const QString& key,
                                         const QStringList& fields, const QStringList& captions,
                                         int mode, const QString& preset);
    bool runCountTest(const server::ReportSqlText& countTest);

    db::Connection& a;
    const foundation::Session& s;
    int m_groupMode = 0;
    bool m_saved = false;
    bool m_quickSave = false;
    bool m_lastTestFailed = false;
    // Qt can send a show event more than once to the same dialog, for example after hiding and
    // showing it again, so first-time work needs a flag.
    bool m_shown = false;
    // Starts at -1 so that the initial state differs from help number 0.
    int m_helpShown = -1;
    bool m_inConditionGrid = false;
    adv::ConditionGroups m_groups;
    adv::AliasRegister m_register;
    QStringList m_tableIds; // parallel to the file list, without the trailing blank
    QWidget* m_groupStrip = nullptr;
};

} // namespace reports
