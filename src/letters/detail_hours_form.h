#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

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

class DetailHoursSheet;

// The hours a person spends in a letter row's unit on each day of the week: six periods of
// two hours each, marked per day, with the day totals.
class TFrmSignificationsDetailHours : public QDialog
{
    Q_OBJECT

public:
    TFrmSignificationsDetailHours(db::Connection& a, qint64 personId, qint64 detailId, int rowHours,
                                  QWidget* parent = nullptr);
    ~TFrmSignificationsDetailHours() override;

    QTableWidget* grid() const { return m_grid; }
    QLabel* totalLabel() const { return m_total; }
    DetailHoursSheet& sheet() { return *m_sheet; }
    // A mark of an hour (0..11) of a day (1..7), as a click sets it; false when refused.
    bool setMark(int weekday, int hour, bool on);
    // "تائيد": stores the marks unless they pass the row's hours.
    void confirm();

private:
    void load();

    std::unique_ptr<DetailHoursSheet> m_sheet;
    QTableWidget* m_grid;
    QLabel* m_total;
    bool m_loading = false;
};

// Shows the weekday hours of a saved row (id at least 1) modally.
void ShowDetailHours(db::Connection& a, const foundation::Session& session, qint64 personId,
                     qint64 detailId, int rowHours, QWidget* parent = nullptr);

} // namespace letters
