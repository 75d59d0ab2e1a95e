#pragma once

#include "reports/report_drill.h"

#include <QDialog>
#include <memory>

class QLabel;
class QMenu;
class QTableView;
class TndNewFindEdit;
class QTableWidget;

namespace db
{
class Connection;
}
namespace server
{
struct ReportStatement;
}

namespace reports
{

class ReportQueryRunner;
class ReportResultModel;

// The drill-down viewer of a report stored as levels: level 1 is a grouped summary, Enter or a
// double click opens the next level for the current row's value, Esc goes back. Each level's
// statement is built again from the report's rows with the chosen values bound, and runs on a
// read-only connection of its own. A click on a column title opens the find box over it (locate
// by default); the grid's pop-up menu filters a column's rows with it and drops the filters.
class TfrmRpgResault : public QDialog
{
    Q_OBJECT

public:
    // As the report list gives them; the header read at show decides the summary's form.
    TfrmRpgResault(db::Connection& a, int reportId, int repNo, int storeMode, int maxCount,
                   QWidget* parent = nullptr);
    ~TfrmRpgResault() override;

    // The region every level and the detail rows keep to (0: every region); set before show.
    void setRegionId(int regionId) { m_regionId = regionId; }

    QTableView* grid() const { return m_grid; }
    ReportResultModel* resultModel() const { return m_model; }
    QLabel* pathLabel() const { return m_path; }
    QTableWidget* summaryGrid() const { return m_summary; }
    TndNewFindEdit* findEdit() const { return m_find; }
    // The grid's pop-up menu: "فيلتر" (Ctrl+F) and "حذف همه فيلترها".
    QMenu* gridMenu() const { return m_gridMenu; }
    int currentLevel() const { return m_level; }
    int levelCount() const { return int(m_levels.size()); }
    bool isLoading() const { return m_loading; }
    // The caption of a grid column.
    QString columnTitle(int column) const;

    // Enter and double click: the next level from the current row.
    void openNext();
    // Esc: back one level, or closes at the first.
    void goBack();
    // "فيلتر": the find box over a column (-1: the current one) in a filter mode.
    void filterColumn(int column = -1);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void start();
    void openLevel(int n, const QString* locate = nullptr);
    void onRows(const QList<QVariantList>& rows);
    void onFinished();
    void onFailed(const QString& message);
    void showSummary();
    void placeSummary();
    int columnOfTitle(const QString& title) const;

    db::Connection& m_a;
    int m_reportId;
    int m_regionId = 0;
    DrillHeader m_header;
    QList<DrillLevel> m_levels;
    QList<DrillAggregate> m_aggregates;
    std::unique_ptr<server::ReportStatement> m_report;
    std::unique_ptr<server::ReportStatement> m_shown; // the statement of the rows shown
    QStringList m_captions;
    ReportQueryRunner* m_runner = nullptr;
    ReportResultModel* m_model;
    QTableView* m_grid;
    QLabel* m_path;
    QTableWidget* m_summary;
    TndNewFindEdit* m_find;
    QMenu* m_gridMenu;
    int m_menuColumn = -1;
    int m_level = 0;
    int m_pending = 0;
    QString m_locate;
    QVariant m_locateKey; // the code a coded level returns to
    bool m_relocate = false;
    bool m_loading = false;
    bool m_started = false;
};

} // namespace reports
