#pragma once

#include "letters/sign_wizard_logic.h"

#include <QWidget>

class DataSet;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TFarsiADODBLookupComboBox;

namespace foundation
{
struct Session;
}

namespace letters
{

// "انتخاب نمونه ابلاغ و تطبيق داده": issues a new letter for one person from a letter
// template. The user picks the school year, region, unit, person and template, adjusts the
// rows, and "ادامه" checks every row and saves the letter in one transaction.
class TFrmSignificationWizard2 : public QWidget
{
    Q_OBJECT

public:
    TFrmSignificationWizard2(db::Connection& a, const foundation::Session& session,
                             QWidget* parent = nullptr);
    ~TFrmSignificationWizard2() override;

    enum Picker { Year, Region, Unit, Person, Template, PickerCount };
    TFarsiADODBLookupComboBox* picker(Picker p) const { return m_pickers[p]; }
    QLineEdit* letterNoEdit() const { return m_letterNo; }
    QLineEdit* letterDateEdit() const { return m_letterDate; }
    QTableWidget* rowsGrid() const { return m_grid; }
    QPushButton* continueButton() const { return m_continue; }

    // Grid columns.
    enum Column {
        PostId,
        PostName,
        FieldId,
        FieldName,
        TypeId,
        TypeName,
        Hours,
        StartDate,
        EndDate,
        HokmName,
        PersoneliName,
        TovraName,
        ColumnCount
    };

    const QList<WizardRow>& rows() const { return m_rows; }
    const QList<WizardRowError>& rowErrors() const { return m_errors; }

    // A region or template picked (also by the presets).
    void regionChosen();
    void templateChosen();
    // The ellipsis of a name or date cell: the search dialog or the calendar.
    void pickCell(int row, int column);
    // "ادامه": asks, checks and saves.
    void continueClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPickers(QGridLayout* grid);
    void openLists();
    void showRows();
    void showRow(int row);
    void cellEdited(int row, int column);
    void postChanged(WizardRow& r);
    WizardHeader header() const;
    // The rows' errors in the rule-error list, by row number.
    void showRowErrors();

    db::Connection& m_a;
    const foundation::Session& m_session;
    DataSet* m_lists[PickerCount] = {};
    DataSet* m_codes[6] = {};
    TFarsiADODBLookupComboBox* m_pickers[PickerCount] = {};
    QLineEdit* m_letterNo = nullptr;
    QLineEdit* m_letterDate = nullptr;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<WizardRow> m_rows;
    QList<WizardRowError> m_errors;
    bool m_showing = false;
};

} // namespace letters
