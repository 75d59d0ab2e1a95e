#pragma once

#include <QHeaderView>
#include <functional>

// A grid header with bands: a caption above a group of neighbouring columns, each column with
// its own title below it. Columns outside every band use the header's whole height.
class BandedHeader : public QHeaderView
{
    Q_OBJECT

public:
    struct Band {
        QString caption;
        QStringList fields;
    };
    // `column` gives the logical column of a field name (-1 when there is none).
    BandedHeader(std::function<int(const QString&)> column, QWidget* parent);

    void setBands(const QList<Band>& bands);
    // The caption over a logical column; empty when it stands in no band.
    QString bandOf(int logical) const;
    // The rectangle of a band caption in the header's viewport (empty when none is shown).
    QRect bandRect(const QString& caption) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    int bandHeight() const;

    std::function<int(const QString&)> m_column;
    QList<Band> m_bands;
};
