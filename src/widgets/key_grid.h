#pragma once

#include <QObject>
#include <QPointer>

class DataGrid;

// Hooks a grid so that, in row-select mode, the arrow keys scroll it sideways one column, and
// the mouse wheel moves its data set one record per notch.
class TndKeyGrid : public QObject
{
    Q_OBJECT

public:
    explicit TndKeyGrid(QObject* parent = nullptr);

    void setGridName(DataGrid* grid);
    DataGrid* gridName() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollColumns(int columns);

    QPointer<DataGrid> m_grid;
    int m_wheelRest = 0;
};
