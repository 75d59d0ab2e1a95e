#pragma once

#include "orgs/org_register.h"

#include <QHash>
#include <QWidget>
#include <functional>

class DataGrid;
class DataNavigator;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;
class QGridLayout;
class TFarsiADODBLookupComboBox;

namespace orgs
{

// "واحدهاي سازماني": the region's units with their description on six pages, the annexes,
// property lists, histories, administrative division and statistical forms of the current
// unit. Units are neither created nor deleted here.
class TOrgForm : public QWidget
{
    Q_OBJECT

public:
    enum Page { ListPage, MainPage, MorePage, DegreePage, DivisionPage, FormsPage };

    TOrgForm(db::Connection& a, const foundation::Session& s, QWidget* parent = nullptr);
    ~TOrgForm() override;

    OrgRegister& reg() { return *m_reg; }
    // Loads the lookups and both views and shows the list page.
    void OpenOrgList(const QString& filter = {});

    // The main window's change indicator of unit data.
    std::function<void()> refreshOrgChangeIndicator;

    QTabWidget* MasterPage = nullptr;
    QTreeWidget* listTree = nullptr;
    QComboBox* groupBy = nullptr;
    QLabel* listCount = nullptr;
    QLabel* listStudents = nullptr;
    DataGrid* plainGrid = nullptr;
    QLineEdit* edCode = nullptr;
    QLineEdit* edName = nullptr;
    QRadioButton* rbActive = nullptr;
    QRadioButton* rbAll = nullptr;
    DataNavigator* navigator = nullptr;
    QLineEdit* topCode = nullptr;
    QLineEdit* topName = nullptr;
    QLineEdit* topSection = nullptr;
    QList<QPushButton*> siteButtons;

    QGroupBox* appendsBox = nullptr;
    DataGrid* appendsGrid = nullptr;
    DataNavigator* appendsNavigator = nullptr;
    QWidget* parentPanel = nullptr;
    QLabel* parentCode = nullptr;
    QLabel* parentName = nullptr;
    QHash<QString, QListWidget*> propertyLists;
    QLineEdit* computers = nullptr;
    QGroupBox* agriculturalBox = nullptr;
    DataGrid* historiesGrid = nullptr;
    DataGrid* degreesGrid = nullptr;
    DataNavigator* degreesNavigator = nullptr;
    TFarsiADODBLookupComboBox* cityPicker = nullptr;
    QLineEdit* cityDate = nullptr;
    QLineEdit* districtBox = nullptr;
    QLineEdit* countyBox = nullptr;
    QLineEdit* provinceBox = nullptr;
    QPushButton* btnSaveCity = nullptr;
    DataGrid* cityHistoryGrid = nullptr;
    QTableWidget* list600 = nullptr;
    QPushButton* btnOpenForm = nullptr;

    // The field's control on the description pages.
    QWidget* control(const QString& field) const { return m_controls.value(field); }

    // Ctrl+Q.
    void showCredentials();
    // The division's save button.
    void saveCity();
    // The date box was left.
    void cityDateLeft();

    // The four property lists of the current unit, on its main page.
    void LoadUnitProperties();
    // Whether the lists may be changed (manager and admin) and whether the agricultural group
    // shows.
    void RefreshUnitOptions();
    // The statistical forms page of the current unit.
    void LoadUnitForms();
    // The four site buttons: send and fetch the unit, send and fetch its annexes
    // (unit_exchange_buttons.cpp).
    void siteButtonClick(int index);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTop();
    QWidget* buildSiteButtons();
    QWidget* buildListPage();
    QWidget* buildMainPage();
    QWidget* buildMorePage();
    QWidget* buildDegreePage();
    QWidget* buildDivisionPage();
    QWidget* buildFormsPage();
    void wirePrompts();

    // Bound controls of the unit's fields.
    QWidget* edit(const QString& field, int maxWidth = 0);
    QWidget* combo(const QString& field, const QString& lookup, const QString& key = "id");
    QWidget* check(const QString& field, const QString& caption);
    void addRows(QGridLayout* grid, const QList<QPair<QString, QWidget*>>& rows, int columns);

    void fillList();
    void onListItem();
    void onUnitChanged();
    void pageChanged(int index);
    void loadCityPage();
    void showCityNames();
    void openUnitForm();
    bool guarded(const std::function<void()>& action);

    db::Connection& m_a;
    const foundation::Session& m_s;
    OrgRegister* m_reg;
    QHash<QString, QWidget*> m_controls;
    QHash<qint64, QTreeWidgetItem*> m_listItems; // the list's rows by unit
    bool m_filling = false;
    bool m_shownOnce = false;
    bool m_typingComputers = false;
    int m_lastPage = 0;
};

} // namespace orgs
