#pragma once

#include <QWidget>
#include <memory>

class DataGrid;
class DataNavigator;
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

// "ساماندهي ابلاغ سال بعد" per unit: the region's units that appear in a next-year letter row
// and, for the current unit, the next-year rows placed in it. Read only.
class TFrmSignificationNextYearView : public QWidget
{
    Q_OBJECT

public:
    TFrmSignificationNextYearView(db::Connection& a, const foundation::Session& session,
                                  QWidget* parent = nullptr);
    ~TFrmSignificationNextYearView() override;

    DataSet& units() { return *m_units; }
    DataSet& letters() { return *m_letters; }
    DataGrid* unitsGrid() const { return m_unitsGrid; }
    DataGrid* lettersGrid() const { return m_lettersGrid; }
    QLabel* yearLabel() const { return m_year; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openUnits();
    void showLettersOfUnit();

    db::Connection& m_a;
    const foundation::Session& m_session;
    std::unique_ptr<DataSet> m_units, m_letters;
    DataGrid* m_unitsGrid = nullptr;
    DataGrid* m_lettersGrid = nullptr;
    DataNavigator* m_nav = nullptr;
    QLabel* m_year = nullptr;
    QLabel* m_region = nullptr;
    QVariant m_shownUnit;
};

} // namespace letters
