#pragma once

#include <QList>
#include <QWidget>

class DataSet;
class QLabel;
class QToolButton;

// The record navigator of the data forms: moves through a data set and inserts, edits, posts,
// cancels, deletes and refreshes its rows. Deleting asks "رکورد حذف شود؟" (OK / Cancel) when
// confirmation is on; the record-number form shows "n از m" between the moving buttons.
class DataNavigator : public QWidget
{
    Q_OBJECT

public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

    explicit DataNavigator(QWidget* parent = nullptr);

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const { return m_set; }
    void setVisibleButtons(const QList<Button>& buttons);
    void setShowRecordNumber(bool show);
    void setConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    QToolButton* button(Button b) const { return m_buttons.at(b); }
    // "n از m", or empty when the set is closed or empty.
    QString recordText() const;

    void click(Button b);

private:
    void refresh();

    DataSet* m_set = nullptr;
    QList<QToolButton*> m_buttons;
    QLabel* m_record;
    bool m_confirmDelete = true;
};
