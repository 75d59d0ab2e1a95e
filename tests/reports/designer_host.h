#pragma once

// The report list inside a main window of 1366x768, as the program shows it, and the real
// mouse and key input the designers' tests give their grids.

#include "reports/report_design_grid.h"
#include "reports/report_list_form.h"
#include "support/typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace rztest
{

class DesignerHost
{
public:
    DesignerHost(db::Connection& a, const foundation::Session& s)
    {
        main.resize(1366, 768);
        auto* area = new QMdiArea(&main);
        main.setCentralWidget(area);
        list = new reports::TfrmRPG(a, s);
        area->addSubWindow(list)->showMaximized();
        main.show();
        QApplication::setActiveWindow(&main);
    }

    QMainWindow main;
    reports::TfrmRPG* list = nullptr;
};

// The centre of a grid cell (designer numbering: data rows from 1), scrolled into view.
inline QPoint cellCentre(reports::ReportDesignGrid* g, int row, int cell)
{
    const QModelIndex i = g->model()->index(row - 1, cell);
    g->scrollTo(i);
    return g->visualRect(i).center();
}

inline void clickCell(reports::ReportDesignGrid* g, int row, int cell)
{
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(g, row, cell));
}

inline void doubleClickCell(reports::ReportDesignGrid* g, int row, int cell)
{
    const QPoint p = cellCentre(g, row, cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// A key to whatever widget has the focus, as the keyboard gives it.
inline void keyToFocus(int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget* w = QApplication::focusWidget();
    if (!w) w = QApplication::activeWindow();
    QTest::keyClick(w, Qt::Key(key), m);
}

// Types a text as key presses: an ASCII character by its key (as the keyboard gives it), any
// other as a key that carries its text (typeText).
inline void typeAsKeys(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            typeText(w, QString(c));
    }
}

} // namespace rztest
