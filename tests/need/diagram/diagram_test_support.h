#pragma once

#include "need/diagram/diagram.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace diagram::test
{

// A diagram of 600 x 400 on white without grid, right to left, and its picture.
class PaintedDiagram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d.resize(600, 400);
        d.SetShowGrid(false);
        d.SetColor(Qt::white);
        d.setLayoutDirection(Qt::RightToLeft);
    }

    QImage render() { return d.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    TDiagram d;
};

// A synthetic mouse event at a point of the widget.
inline void sendMouse(QWidget& w, QEvent::Type type, QPoint p, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

} // namespace diagram::test
