#pragma once

#include "reports/report_layout.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace db
{
class Connection;
}

namespace reports
{

class ReportLayoutRenderer;
class ReportQueryRunner;

// The page viewer of printed reports: one page at a time, page buttons, zoom, print, design.
// The rows arrive from the report runner while the first page is already shown.
class ReportViewer : public QDialog
{
    Q_OBJECT
public:
    enum class ZoomMode { WholePage, PageWidth, Percent };
    // Opens the layout's designer; true when the layout was changed (it is then run again).
    using DesignHook = std::function<bool(ReportLayout& layout)>;

    // `regionId` other than 0 keeps the rows to that region (layoutStatement); a typed
    // statement runs as typed for the administrator alone.
    ReportViewer(db::Connection& a, const ReportLayout& layout, DesignHook design,
                 QWidget* parent = nullptr, int regionId = 0, bool administrator = false);
    ~ReportViewer() override;

    // Shows the viewer maximised at page width and returns when it is closed.
    static void showModal(QWidget* parent, db::Connection& a, const ReportLayout& layout,
                          DesignHook design, int regionId = 0, bool administrator = false);

    int page() const { return m_page; }
    int pageCount() const;
    bool isLoaded() const { return m_loaded; }
    // Waits (running the events) until every row has arrived; false after a failure.
    bool waitLoaded(int ms = 60000);
    const ReportLayoutRenderer& renderer() const { return *m_renderer; }
    const ReportLayout& reportLayout() const { return m_layout; }
    void setDesignHook(DesignHook design);
    // The viewer keeps the connection it was made on (a connection of its own).
    void adoptConnection(std::unique_ptr<db::Connection> connection);
    ZoomMode zoomMode() const { return m_mode; }
    int zoomPercent() const { return m_percent; }
    QLabel* statusPanel(int i) const { return m_panels[i]; }
    QLabel* pageView() const { return m_view; }

    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void setZoomMode(ZoomMode mode);
    void print();
    // Paints every page on the printer; false (after a message) when it cannot be printed.
    bool printTo(QPrinter& printer);
    void design();
    // Shows the next page (after the shown one, then from the first) that holds the text.
    bool findText(const QString& text);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void start();
    void stop();
    // Lays out the rows that came while the window was busy, a few milliseconds at a time.
    void drain();
    void ended(const QString& error);
    // Shows the run's refusal or failure as a message.
    void sayError();
    void showPage(int page);
    void refresh();
    void updateButtons();
    void updateStatus();
    double pageDpi() const;
    QPushButton* tool(const char* name, const QString& caption, const QString& hint);

    db::Connection& a;
    std::unique_ptr<db::Connection> m_own;
    ReportLayout m_layout;
    DesignHook m_design;
    int m_regionId = 0;
    bool m_administrator = false;
    std::unique_ptr<ReportLayoutRenderer> m_renderer;
    ReportQueryRunner* m_runner = nullptr;
    bool m_loaded = false;
    QList<QList<QVariantList>> m_pending;
    bool m_draining = false;
    bool m_ended = false;
    QString m_endError;
    QString m_error;
    QString m_limitNote; // the run stopped at the row limit
    int m_page = 0;
    int m_percent = 100;
    ZoomMode m_mode = ZoomMode::PageWidth;
    bool m_forwardStuck = false;
    int m_shownPage = -1;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_view = nullptr;
    QLabel* m_panels[3] = {};
    QPushButton* m_first = nullptr;
    QPushButton* m_prior = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_zoomOut = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_designButton = nullptr;
    QLineEdit* m_find = nullptr;
};

} // namespace reports
