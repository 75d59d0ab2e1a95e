#pragma once

#include <QHash>
#include <QWidget>
#include <memory>

class DataGrid;
class QStyledItemDelegate;
class DataSet;
class QLabel;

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

// "ابلاغ": the flat year letter table b_significations, one row per assignment of a person in
// a region and school year, with the person's details and the summary of the rows. A region
// user reads and writes the persons, units and rows of the session's region alone.
class TeblaghFrm : public QWidget
{
    Q_OBJECT

public:
    TeblaghFrm(db::Connection& a, const foundation::Session& session, QWidget* parent = nullptr);
    ~TeblaghFrm() override;

    // Keeps the year and opens the lookups, the regions and the persons.
    void OpenYearLetters(const QString& yearId);

    DataSet& regions() { return *m_regions; }
    DataSet& persons() { return *m_persons; }
    DataSet& letters() { return *m_letters; }
    DataGrid* lettersGrid() const { return m_grid; }
    QLabel* summaryLabel(int item) const { return m_summary.value(item); }

    // The calendar for a date cell of the current row; the picked day goes in as eight digits.
    void pickDate(const QString& field);

private:
    void buildLookups();
    void installPicks();
    void choiceChanged();
    void refreshSummary();
    void beforePost(DataSet& d);
    void checkRegionWrite();

    db::Connection& m_a;
    const foundation::Session& m_session;
    int m_region; // the data region (0: every region)
    QString m_year;
    std::unique_ptr<DataSet> m_regions, m_persons, m_letters, m_units, m_posts, m_fields,
        m_hourTypes, m_payStatuses, m_personeliStatuses, m_tovraStatuses;
    DataGrid* m_regionGrid = nullptr;
    DataGrid* m_personGrid = nullptr;
    DataGrid* m_grid = nullptr;
    QStyledItemDelegate* m_dates = nullptr; // the eight-digit day columns
    QHash<QString, QLabel*> m_details;
    QHash<int, QLabel*> m_summary;
    QVariant m_shownRegion, m_shownPerson;
};

} // namespace letters
