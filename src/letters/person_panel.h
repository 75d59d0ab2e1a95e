#pragma once

#include <QGroupBox>
#include <QHash>

class DataSet;
class QLabel;

namespace db
{
class Connection;
}

namespace letters
{

// The information panel of a letter: from the person list the person's state, education,
// service, veteran status and suggestions, with the "20 سال" marker; from the header its
// summary and confirmation. The letter form and the archived letters show it alike.
class PersonPanel : public QGroupBox
{
public:
    PersonPanel(db::Connection& a, QWidget* parent);

    // The values of the header and of the person (either may be absent: its values clear).
    void showValues(const DataSet* header, const DataSet* person);
    QLabel* label(const QString& field) const { return m_values.value(field); }
    QLabel* twentyYearsMarker() const { return m_twentyYears; }
    // "در حال بروزآوري" while the form refreshes.
    QLabel* refreshingLabel() const { return m_refreshing; }

private:
    bool reachedTwentyYears(const DataSet& person);

    db::Connection& m_a;
    QHash<QString, QLabel*> m_values;
    QLabel* m_twentyYears = nullptr;
    QLabel* m_refreshing = nullptr;
};

} // namespace letters
