#pragma once

#include "letters/check_signs_filter.h"
#include "letters/check_signs_hooks.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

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

class TfrmCheckSigns;

// The range of the batch check: dates, letter numbers, unit, person, post and section. On
// "تاييد" it opens the check window with the chosen condition and closes.
class TFrmCheckSignsLimit : public QDialog
{
    Q_OBJECT

public:
    TFrmCheckSignsLimit(QWidget* parent, db::Connection& a, const foundation::Session& session,
                        CheckSignsHooks hooks = {});

    enum Lookup { Org, Person, Section, Post, LookupCount };
    QComboBox* combo(Lookup l) const { return m_combos[l]; }
    QLineEdit* codeEdit(Lookup l) const { return m_codes[l]; }
    QLineEdit* fromDateEdit() const { return m_fromDate; }
    QLineEdit* toDateEdit() const { return m_toDate; }
    QLineEdit* fromNumberEdit() const { return m_fromNumber; }
    QLineEdit* toNumberEdit() const { return m_toNumber; }

    // What the boxes hold now.
    CheckSignsLimit limit() const;
    // The check window made by the last "تاييد".
    TfrmCheckSigns* checkWindow() const { return m_window; }

public slots:
    void okClick();
    void clearConditions();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void loadLookups();
    void fillCombo(Lookup l, const QString& sql, const QVariantList& params);

    db::Connection& m_a;
    const foundation::Session& m_session;
    CheckSignsHooks m_hooks;
    QComboBox* m_combos[LookupCount] = {};
    QLineEdit* m_codes[LookupCount] = {};
    QLineEdit* m_fromDate = nullptr;
    QLineEdit* m_toDate = nullptr;
    QLineEdit* m_fromNumber = nullptr;
    QLineEdit* m_toNumber = nullptr;
    TfrmCheckSigns* m_window = nullptr;
};

} // namespace letters
