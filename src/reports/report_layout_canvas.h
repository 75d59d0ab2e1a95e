#pragma once

#include "reports/report_layout.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

namespace reports
{

// The designer's drawing of a layout: the bands one above another, each element a box; the
// mouse and the arrow keys select, move and resize (Shift with the arrows resizes), Delete
// removes the selected element.
class ReportLayoutCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit ReportLayoutCanvas(ReportLayout& layout, QWidget* parent = nullptr);

    LayoutBandKind selectedBand() const { return m_band; }
    int selectedIndex() const { return m_index; }
    LayoutElement* selected();
    void select(LayoutBandKind band, int index);
    void setMissingFields(const QStringList& names);
    // The titles the data gives its fields (a field is shown by its title).
    void setFieldTitles(const QHash<QString, QString>& titles);
    // Where an element is drawn, in the widget's pixels.
    QRectF elementRect(LayoutBandKind band, int index) const;
    double bandTop(LayoutBandKind band) const;
    void layoutChanged();
    QSize sizeHint() const override;

    static constexpr double kScale = 3.0; // pixels per millimetre
    static constexpr int kStrip = 18;     // the band's caption strip
    static constexpr int kSide = 12;

signals:
    void selectionChanged();
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveBy(LayoutElement& e, double dxMm, double dyMm, bool resize);

    ReportLayout& m_layout;
    LayoutBandKind m_band = LayoutBandKind::Detail;
    int m_index = -1;
    QStringList m_missing;
    QHash<QString, QString> m_titles;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_last;
};

// The bands' captions in the designer.
QString bandCaption(LayoutBandKind kind);

} // namespace reports
