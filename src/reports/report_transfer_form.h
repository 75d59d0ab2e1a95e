#pragma once

#include "reports/report_transfer.h"

#include <QDialog>

class QLineEdit;

namespace reports
{

// The range dialog of the transfer writer: four rows of "from" and "to" boxes and one button.
// It has no cancel: what the boxes hold when it closes is used.
class TfrmTashilat : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTashilat(QWidget* parent = nullptr);
    QList<TransferRange> ranges() const;
    QLineEdit* fromBox(int row) const { return m_from[row]; }
    QLineEdit* toBox(int row) const { return m_to[row]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_from[4] = {};
    QLineEdit* m_to[4] = {};
};

} // namespace reports
