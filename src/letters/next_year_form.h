#pragma once

#include <QWidget>
#include <memory>

class DataGrid;
class DataNavigator;
class QLineEdit;
class QPushButton;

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

class NextYearSets;

// "ساماندهي ابلاغ سال بعد": the region's letters of the next school year, person by person,
// with their rows; a person's rows of this year can be copied in.
class TFrmSignificationNextYear : public QWidget
{
    Q_OBJECT

public:
    TFrmSignificationNextYear(db::Connection& a, const foundation::Session& session,
                              QWidget* parent = nullptr);
    ~TFrmSignificationNextYear() override;

    NextYearSets& sets() { return *m_sets; }
    DataGrid* headerGrid() const { return m_headerGrid; }
    DataGrid* rowsGrid() const { return m_rowsGrid; }
    QLineEdit* searchEdit() const { return m_search; }
    QPushButton* copyButton() const { return m_copy; }

    void save();           // Ctrl+S
    void copyPersonRows(); // the copy button
    // Pickers of the search dialog: the person of the header, a lookup of the row.
    void pickPerson();
    void pickRowLookup(const QString& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<NextYearSets> m_sets;
    DataGrid* m_headerGrid = nullptr;
    DataGrid* m_rowsGrid = nullptr;
    DataNavigator* m_headerNav = nullptr;
    DataNavigator* m_rowsNav = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace letters
