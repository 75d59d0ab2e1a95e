#pragma once

#include "letters/sign_filter.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace db
{
class Connection;
}

namespace letters
{

// The letter filter dialog: criteria on the person, the header and the rows of letters,
// turned into one condition over the header view. Kept between uses.
class TSelectSignFrm : public QDialog
{
    Q_OBJECT

public:
    // `regionId` is the session's region, whose units the header's unit list offers;
    // `dataRegion` the region whose units a row's unit list offers (0: every region's).
    TSelectSignFrm(db::Connection& a, int regionId, int dataRegion, QWidget* parent = nullptr);

    // Shows the dialog modally; true with the condition when the user confirmed valid
    // criteria, false with an empty condition when cancelled.
    bool ExecuteSignFilter(SqlCondition& condition);

    // The entries as the dialog holds them.
    SignFilterCriteria criteria() const;
    void clearCriteria();
    // Tests the entries and closes with success when all are valid.
    void confirm();

    QLineEdit* edit(const QString& name) const;
    QComboBox* combo(const QString& name) const;
    QCheckBox* employedBox() const { return m_employed; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void openLookups();
    QLineEdit* addEdit(const QString& name);
    QComboBox* addList(const QString& name, const QStringList& items);
    QComboBox* addLookup(const QString& name);
    void fillLookup(QComboBox* box, const QString& sql, const QVariantList& params = {});

    db::Connection& m_a;
    int m_regionId;
    int m_dataRegion;
    bool m_lookupsOpen = false;
    QCheckBox* m_employed = nullptr;
};

} // namespace letters
