#pragma once

#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSetMapper;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace db
{
class Connection;
}
namespace foundation
{
struct Session;
}

namespace exchange
{

// "تعريف شماي ورود و خروج داده ": record layouts of DAT files and their fields.
class TImportSchemaFrm : public QWidget
{
    Q_OBJECT
public:
    TImportSchemaFrm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // Opens the layouts ("select * from al_import_schemas").
    void OpenSchemas();
    // Writes the current layout to a workbook and hands it to `openFile`.
    void copyToSpreadsheet();
    void editFormula();

    // Opens a written workbook with the desktop's program; tests replace it.
    std::function<void(const QString& path)> openFile;
    // The workbook's folder; the temporary folder by default.
    QString spreadsheetFolder;

    DataSet* QSchemas = nullptr;
    DataSet* QFields = nullptr;
    DataNavigator* navSchemas = nullptr;
    DataNavigator* navFields = nullptr;
    DataGrid* gridFields = nullptr;
    QLineEdit* edName = nullptr;
    QPlainTextEdit* memDescription = nullptr;
    QLineEdit* edFileName = nullptr;
    QLineEdit* edPkField = nullptr;
    QCheckBox* chkActive = nullptr;
    QRadioButton* rbImport = nullptr;
    QRadioButton* rbExport = nullptr;
    QPushButton* btnExcel = nullptr;
    QLabel* lblLength = nullptr;
    QTabWidget* pages = nullptr;
    QComboBox* cmbFileType = nullptr;
    QComboBox* cmbDbType = nullptr;
    QLabel* lblDbType = nullptr;
    QCheckBox* chkConvert = nullptr;
    QLineEdit* edWeakTable = nullptr;
    QPlainTextEdit* memWeakQuery = nullptr;
    QLineEdit* edWeakValue = nullptr;
    QLineEdit* edWeakPk = nullptr;
    QLabel* lblWeakPk = nullptr;
    QPlainTextEdit* memFieldDescription = nullptr;
    QPlainTextEdit* memFormula = nullptr;
    QPushButton* btnFormula = nullptr;
    QWidget* formulaPage = nullptr;

private:
    QWidget* buildLayoutPart();
    QWidget* buildFieldPages();
    void wireSchemas();
    void wireFields();
    void applyRights();
    void schemaChanged();
    int importExport() const;
    void showKindControls();
    void showFieldControls();
    void fillFileTypes();
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSetMapper* m_schemaMapper = nullptr;
    DataSetMapper* m_fieldMapper = nullptr;
    QVariant m_seqBeforeInsert;
    bool m_canEdit = true;
    bool m_kindShown = false;
    int m_shownKind = 0;
};

} // namespace exchange
