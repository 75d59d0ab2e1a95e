#pragma once

#include "exchange/site/sync_schemas.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QScrollArea;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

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

// The sync schemas of one level of the site (1 headquarters, 2 province, 3 regions): a list of
// schemas and the current schema's settings, columns and condition.
class TFrmSyncSchema : public QWidget
{
    Q_OBJECT
public:
    TFrmSyncSchema(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    void OpenSchemas(int schemaType);
    int SchemaType() const { return m_type; }

    // The grid's row, and the schema it shows (a new schema: id 0).
    void selectSchema(int row);
    void newSchema();
    // Saves the shown schema after its rules; false with the refusal shown.
    bool saveSchema();
    // Deletes the current schema after the question.
    void deleteSchema();
    // The column list's buttons.
    void addField();
    void removeField();
    void toggleConditionText();
    void editCondition();

    const exchange::SyncSchema& current() const { return m_current; }

    QTableWidget* grdSchemas = nullptr;
    QLineEdit* edtName = nullptr;
    QComboBox* cmbTable = nullptr;
    QSpinBox* spnSeq = nullptr;
    QComboBox* cmbRunType = nullptr;
    QLabel* lblTarget = nullptr;
    QComboBox* cmbTarget = nullptr;
    QCheckBox* chkStartup = nullptr;
    QGroupBox* grpPeriod = nullptr;
    QComboBox* cmbPeriodType = nullptr;
    QSpinBox* spnPeriodCount = nullptr;
    QLineEdit* edtForceDate = nullptr;
    QCheckBox* chkStarFields = nullptr;
    QGroupBox* grpFields = nullptr;
    QListWidget* lstFields = nullptr;
    QComboBox* cmbField = nullptr;
    QComboBox* cmbImportType = nullptr;
    QComboBox* cmbKey[3] = {};
    QPlainTextEdit* mmoCondition = nullptr;
    QPushButton* btnToggleSql = nullptr;
    QPushButton* btnEditCondition = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnDelete = nullptr;

private:
    void fillGrid(int selectId);
    void showSchema();
    void readControls();
    // The settings' area as wide as their widest box.
    void fitDetailWidth();
    // The schema list's columns to their titles and cells, and its width to show them whole.
    void fitSchemaColumns();
    void fillTableFields();
    void fillFieldList();
    void updateVisibility();
    void showCondition();
    int tableIdShown() const;

    db::Connection& m_a;
    const foundation::Session& m_s;
    int m_type = 1;
    QList<exchange::SyncSchema> m_schemas;
    exchange::SyncSchema m_current;
    bool m_showSql = false;
    QScrollArea* m_detailArea = nullptr;
    bool m_filling = false;
};

} // namespace orgs
