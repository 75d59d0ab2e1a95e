#pragma once

#include "letters/signer_sets.h"
#include "widgets/base_form.h"

#include <memory>

class DataGrid;
class DataNavigator;
class QLineEdit;
class QTabWidget;

namespace letters
{

// "امضا کنندگان": the officials who sign each decree event of an employment type in the
// session's region, and the copies printed on it. Its rows are secured by the form's Tag.
class TFrmresponsiblesEvent : public foundation::TBaseForm
{
    Q_OBJECT

public:
    TFrmresponsiblesEvent(db::Connection& a, const foundation::Session& s,
                          QWidget* parent = nullptr);
    ~TFrmresponsiblesEvent() override;

    // Opens the lists; in fixed-event mode only the assignment letter event (211) shows and
    // the filter edits are hidden.
    void OpenSigners();
    bool fixedEvent = false;

    SignerSets& sets() { return *m_sets; }
    DataGrid* eventGrid() const { return m_events; }
    DataGrid* signerGrid() const { return m_signers; }
    DataGrid* copyGrid() const { return m_copies; }
    DataNavigator* signerNavigator() const { return m_signerNav; }
    DataNavigator* copyNavigator() const { return m_copyNav; }
    QLineEdit* filterEdit(int column) const { return m_filters[column]; }
    QTabWidget* tabs() const { return m_tabs; }

    // The search dialog over the officials or the copy recipients for the current row.
    void pickOfficial();
    void pickCopy();

private:
    std::unique_ptr<SignerSets> m_sets;
    DataGrid* m_events = nullptr;
    DataGrid* m_signers = nullptr;
    DataGrid* m_copies = nullptr;
    DataNavigator* m_signerNav = nullptr;
    DataNavigator* m_copyNav = nullptr;
    QLineEdit* m_filters[4] = {};
    QTabWidget* m_tabs = nullptr;
};

} // namespace letters
