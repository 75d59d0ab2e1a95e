// A right-to-left progress bar shows its text, in the text colour beside its fill and in the
// highlighted text colour over it, wherever the text stands.
#include <QImage>
#include <QProgressBar>
#include <QRect>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

struct Case {
    int value;
    Qt::Alignment alignment;
    bool inverted;
};

// The pixels inside the bar's frame drawn in a text colour: dark beside the fill, light over
// it (`filled` in the bar's coordinates).
int textPixels(const QImage& image, const QRect& filled)
{
    int n = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) {
            const int light = image.pixelColor(x, y).lightness();
            // the edge of the fill is neither
            if (filled.adjusted(3, 3, -3, -3).contains(x, y))
                n += light > 200;
            else if (!filled.adjusted(-3, 0, 3, 0).contains(x, y))
                n += light < 90;
        }
    return n;
}

} // namespace

TEST(ProgressBarText, ARightToLeftBarShowsItsText)
{
    const Case cases[] = {
        {1, Qt::AlignLeft, false},   {1, Qt::AlignCenter, false}, {2, Qt::AlignLeft, false},
        {2, Qt::AlignCenter, false}, {0, Qt::AlignCenter, false}, {3, Qt::AlignLeft, false},
        {1, Qt::AlignLeft, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " alignment " << int(c.alignment)
                                        << " inverted " << c.inverted);
        QProgressBar bar;
        bar.setLayoutDirection(Qt::RightToLeft);
        bar.setRange(0, 3);
        bar.setFormat(QStringLiteral("گروه %v"));
        bar.setAlignment(c.alignment);
        bar.setInvertedAppearance(c.inverted);
        bar.setValue(c.value);
        bar.resize(300, 30);
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
        const QImage image = bar.grab().toImage();
        const int width = 300 * c.value / 3;
        const QRect filled = c.inverted ? QRect(0, 0, width, 30) : QRect(300 - width, 0, width, 30);
        EXPECT_GT(textPixels(image, filled), 20);
    }
}
