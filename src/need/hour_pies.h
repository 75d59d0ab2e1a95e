#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace need
{

// One pie of a teaching group's hours: a bold title, the pie with its first segment in the
// pie's colour and the rest fuchsia, and the percentage under it.
class HourPie : public QWidget
{
    Q_OBJECT

public:
    HourPie(const QString& title, const QColor& first, QWidget* parent = nullptr);

    // The first segment's share in percent; none clears the pie and its label.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    QString title() const { return m_title; }
    QString label() const { return m_label; }
    QColor firstColor() const { return m_first; }

    QSize sizeHint() const override { return QSize(170, 180); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title, m_label;
    QColor m_first;
    std::optional<double> m_value;
};

// The colours of the pies and what they stand for.
class HourPieLegend : public QWidget
{
    Q_OBJECT

public:
    explicit HourPieLegend(QWidget* parent = nullptr);
    static QList<QPair<QColor, QString>> entries();
};

// The remainder segment of every pie.
QColor pieRestColor();

} // namespace need
