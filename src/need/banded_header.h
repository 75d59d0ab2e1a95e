#pragma once

#include <QHeaderView>
#include <QStringList>
#include <functional>

namespace need
{

// A band over some columns: its caption is painted above their titles.
struct GridBand {
    QString caption;
    QStringList fields;
};

// A horizontal header of two lines: band captions over the column titles. Columns are named
// by field; `fieldOf` tells the field of a logical column.
class BandedHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit BandedHeader(QWidget* parent = nullptr);
    void setBands(const QList<GridBand>& bands, std::function<QString(int)> fieldOf);
    const QList<GridBand>& bands() const { return m_bands; }
    // The band caption over a logical column; empty for none.
    QString bandOf(int logical) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    int bandHeight() const;

    QList<GridBand> m_bands;
    std::function<QString(int)> m_fieldOf;
};

} // namespace need
