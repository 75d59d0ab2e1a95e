#pragma once

#include "reports/report_design_std_save.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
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

// The keys of one area of the standard designer ("File", "Fields", "Cond") as a help picture.
QPixmap standardHelpPicture(const QString& area);

// The standard report designer ("جزييات گزارش"): files, columns, conditions and condition
// groups, relations, and the save of the definition.
class TfrmRpgDetails2 : public QDialog
{
    Q_OBJECT
public:
    TfrmRpgDetails2(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // Inputs the list form sets before showing the window.
    int ReportId = 0;
    int OpenedRepNo = 0;
    int SystemId = 7;
    int Permission = 7;
    QVariant OwnerId;
    int ReportRegionId = 0;
    int InitialStoreMode = 0;
    int InitialMaxCount = 0;
    int FileReportNo = 0;
    bool EditMode = false;
    bool AllRegions = false;
    // Output: the number of the last save attempt (0 when none).
    int SavedRepNo = 0;

    // The number, comment and title boxes and the two check boxes of the title panel.
    void setHeaderBoxes(const QString& number, const QString& comment, const QString& title,
                        bool reportFile, bool distinct);
    // The window's state as the rules see it, and back.
    StdDesign design() const;
    void setDesign(const StdDesign& d);
    QString Signature;

    bool SaveReport();
    bool btnSaveClick();
    void quickSave();
    bool ShowLogicState();
    void ApplyGroupTabsByRegion();
    bool helpShown() const;
    void showHelp(const QString& picture);

    ReportDesignGrid* fieldGrid() const { return stgFieldList; }
    ReportDesignGrid* conditionGrid() const { return stgCondition; }
    ReportDesignGrid* groupGrid(int k) const { return m_groups.value(k - 1); }
    ReportDesignGrid* relationGrid() const { return stgRelation; }
    // Adds a file as the file pick does (the automatic relation included).
    void addFile(const QString& tableId, const QString& title);
    // The columns the field pick chose: (key, display) pairs, in order, after `row`.
    void addFields(int row, const QList<std::pair<QString, QString>>& chosen);
    bool AddGroupColumn(int row, const QString& caption, int group);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitlePanel();
    void buildFieldPanel();
    void buildConditionPanel();
    void buildRelationPanel();
    void buildBottomPanel();
    void wireAreas();
    bool groupDragEvent(QObject* watched, QEvent* event);
    void FormShow();
    bool PanelKeys(QKeyEvent* key, QWidget* from);
    bool MoveFocusUpDown(QKeyEvent* key, QWidget* w);
    void setEditingEnabled(bool on);
    void showFileList(const DesignFiles& files);
    DesignFiles fileList() const;
    void setPermissionBoxes(int value);

    // Keys of the areas (report_design_std_keys.cpp).
    bool fileListKey(QKeyEvent* key);
    bool joinListKey(QKeyEvent* key);
    bool fieldGridKey(QKeyEvent* key);
    bool conditionGridKey(ReportDesignGrid* g, QKeyEvent* key);
    bool relationGridKey(QKeyEvent* key);
    void conditionBracketClick(ReportDesignGrid* g, int row, int cell);
    void pickFile();
    void pickFields();
    void pickConditionField(ReportDesignGrid* g);
    void pickOperator(ReportDesignGrid* g);
    void pickValue(ReportDesignGrid* g);
    void pickSecondTable(ReportDesignGrid* g);
    void pickSecondField(ReportDesignGrid* g);
    void pickRelationField();
    void openFormula();
    void showContents();
    void openRelations(ReportDesignGrid* g);
    void removeFile();
    // A file the relation dialog brought: alias by the alias rule, no automatic relation.
    void addFileEntry(const QString& tableId, const QString& title);
    void leaveConditionGrid(ReportDesignGrid* g);
    void leaveFieldGrid();
    QString filesUnion(const QString& fieldsOf, QVariantList* params, int skipFile = -1) const;
    // A single pick over a query; the chosen key ("" when none) and the chosen row.
    QString pick(const QString& sql, const QVariantList& params, const QString& display,
                 const QString& key, const QStringList& fields, const QStringList& captions,
                 const QString& preset, QVariantMap* row = nullptr);
    void placeCalendar(ReportDesignGrid* g);
    void placeFormulaButton();
    bool countTest(const StdSaveResult& r);
    // Asks the save question when the definition changed since opening or the last save;
    // false keeps the window open.
    bool mayClose();
    bool fail(const DesignCheck& c);

    db::Connection& a;
    const foundation::Session& s;
    StdSaveState m_state;
    AliasRegister m_aliases;
    bool m_closeAllowed = false;
    bool m_closeAnswered = false;
    QString m_cleanSignature; // the definition as opened or last saved
    bool m_quickSave = false;

    QFrame* pnlTitleReport = nullptr;
    QLineEdit* txtRepID = nullptr;
    QCheckBox* chkSetDistinct = nullptr;
    QCheckBox* chkReport = nullptr;
    QLineEdit* txtComment = nullptr;
    QPlainTextEdit* mmoReportTitle = nullptr;
    QListWidget* lbxInputFile = nullptr;
    QListWidget* lbxJoinType = nullptr;
    QListWidget* lbxTableID = nullptr;
    QFrame* pnlShowFields = nullptr;
    ReportDesignGrid* stgFieldList = nullptr;
    QFrame* pnlConditions = nullptr;
    QTabWidget* PageControl1 = nullptr;
    ReportDesignGrid* stgCondition = nullptr;
    QList<ReportDesignGrid*> m_groups;
    QLabel* lblLogic = nullptr;
    QLabel* lblCalculate = nullptr;
    QGroupBox* pnlRelation = nullptr;
    ReportDesignGrid* stgRelation = nullptr;
    QCheckBox* chkAuto = nullptr;
    QFrame* pnlMain = nullptr;
    QRadioButton* rdoLoadAll = nullptr;
    QRadioButton* rdoLoadLevels = nullptr;
    QComboBox* cmbStoreMode = nullptr;
    QLineEdit* txtMaxCount = nullptr;
    QGroupBox* GrpPermission = nullptr;
    QCheckBox* chkVisible = nullptr;
    QCheckBox* chkCopy = nullptr;
    QCheckBox* chkChange = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnExit = nullptr;
    QPushButton* btnFileHelp = nullptr;
    QPushButton* btnFieldHelp = nullptr;
    QPushButton* btnCondHelp = nullptr;
    QLabel* pnlHelp = nullptr;
    ReportDesignGrid* m_lastGroupGrid = nullptr;
};

} // namespace reports
