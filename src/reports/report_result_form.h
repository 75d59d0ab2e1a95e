#pragma once

#include "reports/report_result_settings.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

class GroupedGrid;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace db
{
class Connection;
}

namespace reports
{

class ReportQueryRunner;
class ReportResultModel;
struct ReportRowsChunk;

// The result grid of a report loaded at once (store mode 0) or page by page (store mode 1):
// the stored statement runs on a worker over a read-only connection of its own while a wait
// panel shows the elapsed time; the rows land in a column store under the grouped grid. The
// first rows (page by page: the first page) show as soon as they come and the rest follows.
class TfrmRpgResault2 : public QDialog
{
    Q_OBJECT

public:
    TfrmRpgResault2(db::Connection& a, int storeMode, int maxCount, const QString& key,
                    QWidget* parent = nullptr);
    ~TfrmRpgResault2() override;
    // The region the rows keep to (0: every region); set before show.
    void setRegionId(int regionId) { m_regionId = regionId; }

    GroupedGrid* grid() const { return m_grid; }
    ReportResultModel* resultModel() const { return m_model; }
    QLabel* band() const { return m_band; }
    QFrame* waitPanel() const { return m_wait; }
    QLabel* clockLabel() const { return m_clock; }
    QLabel* partialLabel() const { return m_partial; }
    QPushButton* cancelButton() const { return m_cancel; }
    QCheckBox* hideColumnsBox() const { return m_hideColumns; }
    const ReportResultLayout& layoutPlan() const { return m_layout; }
    bool isLoading() const { return m_loading; }
    // The load has ended (rows shown, none found, refused or failed).
    bool isDone() const { return m_done; }
    // The elapsed time as the clock shows it: "hh:mm:ss".
    static QString clockText(qint64 ms);

    // Writes the shown columns and rows to an .xlsx workbook, with a progress window; false
    // (after saying why) when it was refused, failed or cancelled.
    bool exportToFile(const QString& path);
    // "Excel" and F6: asks for the file, then writes it.
    void exportExcel();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void startLoad();
    void onColumns(const QStringList& columns);
    void onRows(const std::shared_ptr<ReportRowsChunk>& rows);
    void onFinished();
    void onFailed(const QString& message);
    void tick();
    void buildColumns();
    void endWait();
    void placeWaitPanel();

    db::Connection& m_a;
    int m_storeMode;
    int m_regionId = 0;
    int m_maxCount;
    QString m_key;
    ReportColumnSettings m_settings;
    ReportResultHeader m_header;
    ReportResultLayout m_layout;
    ReportResultQuery m_query;
    ReportQueryRunner* m_runner = nullptr;
    ReportResultModel* m_model;
    GroupedGrid* m_grid;
    QLabel* m_band;
    QLabel* m_clock;
    QLabel* m_partial;
    QPushButton* m_excel;
    QCheckBox* m_hideColumns;
    QFrame* m_wait;
    QLabel* m_waitClock;
    QProgressBar* m_busy;
    QPushButton* m_cancel;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    bool m_started = false;
    bool m_loading = false;
    bool m_built = false;
    bool m_closing = false;
    bool m_done = false;
    QString m_limitNote; // the run stopped at the row limit
};

} // namespace reports
