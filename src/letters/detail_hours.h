#pragma once

#include <QList>
#include <QString>

namespace db
{
class Connection;
}

namespace letters
{

// The weekday marks of one saved letter row, worked on in a temporary table of seven days
// that belongs to one window, and stored through the server procedures.
class DetailHoursSheet
{
public:
    struct Day {
        int weekday = 0; // 1 Saturday .. 7 Friday
        QString name;
        QList<bool> marks; // the twelve hours, first period first
        int sum = 0;
    };

    DetailHoursSheet(db::Connection& a, qint64 personId, qint64 detailId, int rowHours);
    ~DetailHoursSheet(); // drops the temporary table
    DetailHoursSheet(const DetailHoursSheet&) = delete;
    DetailHoursSheet& operator=(const DetailHoursSheet&) = delete;

    // A fresh table with the row's stored marks.
    void open();
    QList<Day> days() const;
    int total() const;
    // Sets or clears the mark of an hour (0..11) of a day. Setting is refused when the person is
    // present elsewhere at that day and hour: the other unit's name is returned and nothing
    // changes. Clearing is never checked.
    QString setMark(int weekday, int hour, bool on);
    // Stores the marks for the row unless they pass its hours; false (nothing stored) then.
    bool store();
    QString tableName() const { return m_table; }
    int rowHours() const { return m_hours; }

private:
    db::Connection& m_a;
    qint64 m_person;
    qint64 m_detail;
    int m_hours;
    QString m_table;
    bool m_created = false;
};

} // namespace letters
