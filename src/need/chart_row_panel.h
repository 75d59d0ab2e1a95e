#pragma once

#include "widgets/grid_tools.h"

#include <QFrame>
#include <functional>

class DataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace db
{
class Connection;
}

namespace need
{

// The row panel laid over a need chart: one box per field of a working-table row, edited
// there instead of in the grid and posted through the same checks.
class TChartRowPanel : public QFrame
{
    Q_OBJECT

public:
    // What the form lends the panel.
    struct Wiring {
        std::function<DataSet*()> set; // the working rows
        std::function<bool()> mayEdit; // whether a change may put the row into edit
        std::function<bool(const std::function<void()>&)> guarded; // runs, shows a failure
        letters::LookupPick persons, hourTypes, payStates, tovraStates, posts, fields;
        // The full name of a person code the form may take; null when it may not.
        std::function<QVariant(qint64 code)> personName;
        std::function<void()> confirmed; // after "تائيد" has posted
        std::function<void()> cancelled; // after "انصراف"
    };

    TChartRowPanel(db::Connection& a, bool teaching, Wiring wiring, QWidget* parent);

    // Finds the row of a box and fills the boxes from it (clears them when there is none);
    // false when the row was not found.
    bool fillFromBox(int groupId, int postId, int personnelId, int recId,
                     const QVariant& needHours);
    // Empties every box without touching the row.
    void clearBoxes();
    bool rowFound() const { return m_found; }

    // Handlers.
    void edtPersonnelIDChange();
    void edtPersonnelIDExit();
    void edtHoursTypeIDExit();
    void edtEmployeeStatusIDExit();
    void edttovrastatusidExit();
    void edtPostIDExit();
    void edtFieldIDExit();
    void edtPersonnelIDClickBtn();
    void edtHoursTypeIDClickBtn();
    void edtEmployeeStatusIDClickBtn();
    void edttovrastatusidClickBtn();
    void edtPostIDClickBtn();
    void edtFieldIDClickBtn();
    void edtStartDateClickBtn();
    void edtEndDateClickBtn();
    // "تائيد": false when the post was refused (the panel stays).
    bool BitBtn1Click();
    void BitBtn2Click();

    // The boxes by name, for the forms and tests.
    QLineEdit* edit(const QString& name) const;
    QToolButton* pickButton(const QString& name) const;
    QPushButton* BitBtn1() const { return m_ok; }
    QPushButton* BitBtn2() const { return m_cancel; }

    // Shows the group's id, name and hours needed and clears the rest (a new row).
    void showGroup(const QVariant& id, const QVariant& name, const QVariant& needHours);

private:
    QLineEdit* addBox(const QString& name, const QString& caption, bool editable, int row,
                      int column);
    QToolButton* addPick(const QString& name, QLineEdit* box, std::function<void()> click);
    void setBox(const QString& name, const QVariant& value);
    void setQuietly(const QString& name, const QString& text);
    // A code box left: the name of its code from `sql`, else both emptied.
    void codeExit(const QString& codeBox, const QString& nameBox, const QString& sql,
                  const QString& codeField, const QString& nameField);
    void pick(const letters::LookupPick& list, const QString& displayField, const QString& codeBox,
              const QString& nameBox, const QString& codeField, const QString& nameField);
    void pickDate(const QString& box, const QString& field);
    // Puts the row into edit as a change does.
    bool intoEdit();
    void write(const QString& field, const QVariant& value);

    db::Connection& a;
    bool m_teaching;
    Wiring w;
    bool m_found = false;
    int m_quiet = 0;
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QToolButton*> m_picks;
    QHash<QString, QLabel*> m_captions;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace need
