#pragma once

#include "letters/sign_filter.h"

#include <QDialog>
#include <memory>

class DataGrid;
class DataNavigator;
class DataSet;
class QLabel;
class QProgressBar;
class QTabWidget;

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

class PersonPanel;

// The archived copies of a person's letters in the session's year, one line per archiving,
// each with its rows.
class TFrmSignification_Archive : public QDialog
{
    Q_OBJECT

public:
    TFrmSignification_Archive(db::Connection& a, const foundation::Session& session,
                              QWidget* parent = nullptr);
    ~TFrmSignification_Archive() override;

    // The archived headers of the session's year that meet the condition (over the archive
    // view, without alias).
    void SetArchiveFilter(const SqlCondition& condition);
    DataGrid* headerGrid() const { return m_headerGrid; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    DataSet& headers() { return *m_headers; }
    DataSet& rows() { return *m_rows; }
    QLabel* personLabel() const { return m_person; }
    // The information panel of the current archived letter, as in the letter form.
    PersonPanel* personPanel() const { return m_panel; }
    // The rows list and the need tab of the current row.
    QTabWidget* rowsTabs() const { return m_tabs; }
    QProgressBar* needMeter() const { return m_meter; }
    // Ctrl+L: archived copies take no number; says so.
    void nextLetterNumber();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void headerMoved();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_headers, m_rows, m_personRow;
    PersonPanel* m_panel;
    DataGrid* m_headerGrid;
    DataGrid* m_rowsGrid;
    DataNavigator* m_headerNav;
    DataNavigator* m_rowsNav;
    QLabel* m_person;
    QTabWidget* m_tabs;
    QLabel* m_meterText;
    QProgressBar* m_meter;
};

} // namespace letters
