#pragma once

#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class DataSet;
class DataSetMapper;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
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

// "نگاشت ورود جداول": maps of layouts onto tables, with their field pairings.
class TimportMapFrm : public QWidget
{
    Q_OBJECT
public:
    TimportMapFrm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);

    // Rights, first page, and the tables, layouts and maps opened.
    void OpenImportMaps();
    // Offers to pair every column of the current map's table when it has no pairing yet.
    void offerAutoPairs();

    DataSet* QTables = nullptr;
    DataSet* QSchemas = nullptr;
    DataSet* QMaps = nullptr;
    DataSet* QColumns = nullptr;
    DataSet* QLayoutFields = nullptr;
    DataSet* QMapFields = nullptr;
    DataGrid* gridMaps = nullptr;
    DataNavigator* navMaps = nullptr;
    DataGrid* gridPairs = nullptr;
    DataNavigator* navPairs = nullptr;
    QTabWidget* pages = nullptr;
    QRadioButton* rbImportType[3] = {};
    QComboBox* cmbMaster[3] = {};
    QWidget* keyPage = nullptr;
    QCheckBox* chkDefault = nullptr;
    QPlainTextEdit* memCondition = nullptr;

private:
    QWidget* buildOtherPage();
    void wireMaps();
    void mapChanged();
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    const foundation::Session& m_s;
    DataSetMapper* m_mapper = nullptr;
    bool m_offerPending = false;
};

} // namespace exchange
