/*
 * Checks the picture the renderer draws from an interpreted job: its width, how much ink it
 * carries, its white background, its growth as the job gets longer, where justification and
 * character size put the ink, the height limit, and PNG output to a file.
 */
#include "preview/escpos_interpreter.h"
#include "preview/receipt_render.h"
#include "preview_test_support.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testing;

namespace {

// Counts pixels darker than mid-grey in rows fromRow up to but not including toRow; a negative
// toRow means up to the last row of the image.
int darkPixels(const QImage &image, int fromRow = 0, int toRow = -1)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (toRow < 0)
        toRow = grey.height();
    int count = 0;
    for (int y = fromRow; y < toRow; ++y)
        for (int x = 0; x < grey.width(); ++x)
            count += qGray(grey.pixel(x, y)) < 128;
    return count;
}

TEST(ReceiptImage, PaperIs576DotsWideInkedAndGrowsWithTheJob)
{
    const QImage page = renderReceiptImage(interpretEscPos(shortTestPage()));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 576);
    // More than 200 dark pixels shows the text was drawn; fewer than a quarter of the area shows
    // the page is not flooded with ink.
    EXPECT_GT(darkPixels(page), 200);
    EXPECT_LT(darkPixels(page), page.width() * page.height() / 4);
    EXPECT_EQ(page.pixelColor(0, 0), QColor(Qt::white));

    QByteArray longer = shortTestPage();
    for (int i = 0; i < 20; ++i)
        longer += "Another line of the receipt\n";
    const QImage tall = renderReceiptImage(interpretEscPos(longer));
    EXPECT_EQ(tall.width(), 576);
    // Twenty added lines must add more than 20 × 24 = 480 rows of height to the short page.
    EXPECT_GT(tall.height(), page.height() + 20 * 24);
}

TEST(ReceiptImage, JustificationAndSizeMoveTheInk)
{
    // Returns the leftmost and rightmost columns holding any dark pixel; a picture with no ink
    // gives the image width and -1.
    auto inkColumns = [](const QByteArray &data) {
        const QImage image = renderReceiptImage(interpretEscPos(data)).convertToFormat(QImage::Format_Grayscale8);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair{left, right};
    };
    const auto [leftStart, leftEnd] = inkColumns("WWWW\n");
    const auto [centreStart, centreEnd] = inkColumns(job({0x1B, 'a', 1, "WWWW\n"}));
    const auto [rightStart, rightEnd] = inkColumns(job({0x1B, 'a', 2, "WWWW\n"}));
    const auto [wideStart, wideEnd] = inkColumns(job({0x1D, '!', 0x11, "WWWW\n"}));
    // At 12 dots per character four characters span 48 dots, so left text ends before column 48,
    // centred text starts near (576 - 48) / 2 = 264, and right-justified text ends within 6 dots
    // of the edge.
    EXPECT_LT(leftStart, 6);
    EXPECT_LT(leftEnd, 4 * 12);
    EXPECT_NEAR(centreStart, 264, 6);
    EXPECT_GT(rightEnd, 576 - 6);
    // The double-size job is expected to span about twice the normal ink width, within 8 dots.
    EXPECT_NEAR(wideEnd - wideStart, 2 * (leftEnd - leftStart), 8);
}

TEST(ReceiptImage, VeryLongPaperIsCutOffAtTheHeightLimit)
{
    ReceiptImageOptions options;
    options.maxHeight = 1000;
    // Five thousand line feeds would need a picture far taller than the limit of 1000.
    const QImage image = renderReceiptImage(interpretEscPos(QByteArray(5000, '\n')), options);
    EXPECT_EQ(image.width(), 576);
    EXPECT_LE(image.height(), 1000);
    EXPECT_GT(darkPixels(image), 0); // the note saying the picture stops
}

TEST(ReceiptImage, PngFileReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.png"));
    QString error;
    ASSERT_TRUE(writeReceiptPng(interpretEscPos(shortTestPage()), path, &error)) << error.toStdString();
    QImage image(path, "png");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 576);

    // Writing into a directory that does not exist fails and fills the error text.
    EXPECT_FALSE(writeReceiptPng(interpretEscPos(shortTestPage()), dir.filePath("missing/dir/page.png"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
