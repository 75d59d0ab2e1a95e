/*
 * Declares the dialog in which statistical forms are designed, with its widgets as public pointers
 * and the data sets and mappers behind them as private ones. Four accessors hand the main data
 * sets out by reference, so callers work on the same objects as the dialog. Connection and session
 * are kept by reference too and have to outlive it. The two public script members let a caller
 * replace where scripts go and how they are shown.
 */
#pragma once

#include "orgs/org_forms_logic.h"

#include <QDialog>

// Forward declarations are enough because these types appear here only as pointers and references;
// code that calls into them needs their full headers.
class DataGrid;
class DataNavigator;
class DataSet;
class DataSetMapper;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace foundation
{
struct Session;
}

namespace orgs
{

// "مديريت فرمهاي آماري": the statistical forms, their fields with checksums, their error
// rules, periods, breakdown lists and layout; builds the views and the validation trigger.
class TDesignOrgForms : public QDialog
{
    Q_OBJECT
public:
    TDesignOrgForms(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TDesignOrgForms() override;

    void OpenFormDesigner();
    bool TranslateFormFormula(int kind);
    void InsertIntoMemoField(QPlainTextEdit* memo, const QString& text);
    void copyForm();
    void rebuildViews();
    void buildTrigger();
    // Where the scripts are written; the user's data folder by default.
    QString scriptFolder;
    // Shows a written script; the desktop's text viewer by default.
    std::function<void(const QString& file)> showScript;

    // Each accessor dereferences its pointer without a check, so it can be used only once the
    // matching data set has been assigned.
    DataSet& forms() { return *m_forms; }
    DataSet& fields() { return *m_fields; }
    DataSet& errors() { return *m_errors; }
    DataSet& periods() { return *m_periods; }

    DataGrid* FormsGrid = nullptr;
    DataNavigator* FormsNavigator = nullptr;
    QTabWidget* Pages = nullptr;
    DataGrid* FieldsGrid = nullptr;
    DataNavigator* FieldsNavigator = nullptr;
    QComboBox* ChecksumTitles = nullptr;
    QPlainTextEdit* ChecksumMemo = nullptr;
    DataGrid* ErrorsGrid = nullptr;
    DataNavigator* ErrorsNavigator = nullptr;
    QListWidget* ErrorTitles = nullptr;
    QPlainTextEdit* ErrorMemo = nullptr;
    DataGrid* PeriodsGrid = nullptr;
    QWidget* LayoutPanel = nullptr;
    QPushButton* BtnViews = nullptr;
    QPushButton* BtnTrigger = nullptr;
    QPushButton* BtnExit = nullptr;
    QList<QPushButton*> FormulaButtons;

    void addSexRule(int sex);

private:
    QWidget* buildFieldsPage();
    QWidget* buildErrorsPage();
    QWidget* buildLayoutPage();
    QWidget* buildConditionsPage();
    QWidget* buildPeriodsPage();
    void loadParts();
    void enableFormulaButtons();
    void applyRights();
    void editCondition(int index);
    void showConditionResult(int index);
    bool guarded(const std::function<void()>& action);
    void writeScript(const QString& name, const QString& text);

    db::Connection& m_a;
    const foundation::Session& m_s;
    QList<TFormulafield> m_titles;
    // Unlike the widget pointers above, these have no null default: until assigned they hold no
    // usable value, not even null.
    DataSet* m_forms;
    DataSet* m_fields;
    DataSet* m_errors;
    DataSet* m_periods;
    DataSet* m_fieldNames;
    DataSet* m_periodNames;
    DataSetMapper* m_formMapper;
    DataSetMapper* m_fieldMapper;
    DataSetMapper* m_errorMapper;
    QList<QLabel*> m_conditionLabels;
    QList<bool> m_showSql;
    bool m_lookupsAdded = false;
};

} // namespace orgs
