#pragma once

#include <QList>
#include <QObject>
#include <QString>

class DataSet;

namespace db
{
class Connection;
}

namespace letters
{

// The data of the letter templates window: the templates, the rows of the current template
// and the six code lists the rows show by name.
class SignTemplateSets : public QObject
{
    Q_OBJECT

public:
    // The sets become children of `parent`.
    SignTemplateSets(db::Connection& a, QObject* parent);
    ~SignTemplateSets() override;

    // In the order of WizardList.
    enum List { Posts, Fields, HourTypes, PayStates, PersoneliStates, TovraStates, ListCount };
    static QString listTable(List list);
    // A coded column of a template row and the list that names its codes.
    struct CodedColumn {
        QString code;
        QString name; // the lookup column
        QString title;
        List list;
    };
    static const QList<CodedColumn>& codedColumns();

    DataSet& templates() { return *m_templates; }
    DataSet& rows() { return *m_rows; }
    DataSet& list(List l) { return *m_lists[l]; }

    // Opens the lists and the templates.
    void open();
    // Reads the rows of the current template (none for a template without id).
    void reopenRows();

private:
    db::Connection& m_a;
    DataSet* m_templates;
    DataSet* m_rows;
    DataSet* m_lists[ListCount];
};

} // namespace letters
