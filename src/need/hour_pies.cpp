/*
 * Draws a percentage as a two-part pie with a title above and a label below, and builds the legend
 * that explains the colours. setValue stores the share and its label text and asks for a repaint;
 * paintEvent works out the whole layout again from the current size and font. The pies get their
 * first colour from the caller while the legend has its own list, so those must be kept in step by
 * hand; only the remainder colour is shared.
 */
#include "need/hour_pies.h"

#include "need/diagram/graph_types.h"
#include "need/need_chart_layout.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace need
{

QColor pieRestColor()
{
    return QColor(255, 0, 255);
}

HourPie::HourPie(const QString& title, const QColor& first, QWidget* parent)
    : QWidget(parent), m_title(title), m_first(first)
{
    setLayoutDirection(Qt::RightToLeft);
    // narrow enough that five pies and the legend stand side by side beside the side bar; the
    // title takes its second line
    setMinimumSize(120, 170);
}

void HourPie::setValue(std::optional<double> value)
{
    m_value = value;
    // The label is made from the value as given, while the painting limits it to 0..100, so 120
    // fills the pie but is still passed to pieLabel as 120.
    m_label = value ? pieLabel(*value) : QString();
    update();
}

void HourPie::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont bold = font();
    bold.setBold(true);
    const int line = QFontMetrics(bold).height() + 2;
    // The title may take two lines.
    const QRectF titleRect(0, 0, width(), 2 * line);
    p.setFont(bold);
    p.setPen(Qt::black);
    // Bottom alignment keeps a one-line title next to the pie, with the spare line above it.
    QTextOption centred(Qt::AlignHCenter | Qt::AlignBottom);
    centred.setTextDirection(Qt::RightToLeft);
    centred.setWrapMode(QTextOption::WordWrap);
    p.drawText(titleRect, m_title, centred);
    // Three text lines are set aside, two for the title and one for the label, plus 8 pixels of
    // gaps. The floor of 10 keeps the side positive in a very small widget.
    const int side = std::max(10, std::min(width() - 8, height() - 3 * line - 8));
    const QRectF pie((width() - side) / 2.0, titleRect.bottom() + 4, side, side);
    p.setPen(QPen(Qt::gray, 1));
    if (m_value) {
        const double first = std::clamp(*m_value, 0.0, 100.0);
        // drawPie counts in sixteenths of a degree, anticlockwise from three o'clock, so 90 * 16
        // starts at the top. 25 percent gives 1440, a quarter turn to the left.
        const int firstSpan = int(std::lround(first * 3.6 * 16));
        if (firstSpan > 0) {
            p.setBrush(m_first);
            p.drawPie(pie, 90 * 16, firstSpan);
        }
        // The rest is the full 5760 less the rounded first span, so rounding leaves no gap or
        // overlap. At 100 percent nothing is left and this part is skipped.
        if (firstSpan < 360 * 16) {
            p.setBrush(pieRestColor());
            p.drawPie(pie, 90 * 16 + firstSpan, 360 * 16 - firstSpan);
        }
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(pie);
    }
    p.setFont(font());
    p.setPen(Qt::black);
    QTextOption label(Qt::AlignCenter);
    label.setTextDirection(Qt::RightToLeft);
    p.drawText(QRectF(0, pie.bottom() + 2, width(), line), m_label, label);
}

QList<QPair<QColor, QString>> HourPieLegend::entries()
{
    // The packed value has red in its low byte: 4227327 is 0x4080FF, which gives red 255, green
    // 128, blue 64.
    return {{QColor(0, 255, 0), QStringLiteral("ساعت تائيد شده موظف")},
            {QColor(255, 255, 0), QStringLiteral("ساعت تائيد شده غير موظف")},
            {QColor(255, 0, 0), QStringLiteral("ساعت تائيد نشده موظف")},
            {diagram::colorFromBGR(4227327), QStringLiteral("ساعت تائيد نشده غير موظف")},
            {QColor(0, 0, 255), QStringLiteral("كل ساعات ثبت شده")},
            {pieRestColor(), QStringLiteral("ساعات مانده")}};
}

HourPieLegend::HourPieLegend(QWidget* parent) : QWidget(parent)
{
    setLayoutDirection(Qt::RightToLeft);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    int row = 0;
    for (const auto& [colour, text] : entries()) {
        auto* box = new QLabel(this);
        box->setFixedSize(14, 14);
        box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid gray; }")
                               .arg(colour.name()));
        grid->addWidget(box, row, 0);
        grid->addWidget(new QLabel(text, this), row, 1);
        ++row;
    }
    // The empty row after the last entry takes the spare height, so the entries stay together at
    // the top.
    grid->setRowStretch(row, 1);
}

} // namespace need
