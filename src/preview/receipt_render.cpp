/*
 * Turns a ReceiptDocument into plain text lines or a PNG picture. Text places characters on a
 * column grid. The picture lays out lines in printer dots, fixes the paper height first, then
 * paints cells with a scaled monospace font. Both end with a note when the document or the picture
 * was cut short. Drawing needs a QGuiApplication; useOffscreenRenderingPlatform must be called
 * before one is created to draw without a display.
 */
#include "preview/receipt_render.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace zorvi {

namespace {

// Centres the label in dashes: with 48 columns " cut " leaves 21 dashes left and 22 right. A label
// as wide as the line appears trimmed without dashes.
QString cutRule(ReceiptLine::Kind kind, int columns)
{
    const QString label = kind == ReceiptLine::Kind::FullCut ? QStringLiteral(" cut ")
                                                              : QStringLiteral(" partial cut ");
    if (label.size() >= columns)
        return label.trimmed();
    const int left = (columns - int(label.size())) / 2;
    const int right = columns - int(label.size()) - left;
    return QString(left, QLatin1Char('-')) + label + QString(right, QLatin1Char('-'));
}

int leadingColumns(const ReceiptLine &line, int columns)
{
    // A line wider than the paper gets no indent. A 10-column centred line on 48 columns gets 19
    // spaces.
    const int free = std::max(0, columns - line.columns());
    switch (line.justification) {
    case ReceiptJustification::Centre: return free / 2;
    case ReceiptJustification::Right: return free;
    case ReceiptJustification::Left: break;
    }
    return 0;
}

QString notShownNote(long long bytes)
{
    return QStringLiteral("[preview stops here: %1 more bytes]").arg(bytes);
}

} // namespace

QStringList renderReceiptTextLines(const ReceiptDocument &document)
{
    QStringList lines;
    for (const ReceiptLine &line : document.lines) {
        if (line.isCut()) {
            lines.append(cutRule(line.kind, document.columns));
            continue;
        }
        QString text(leadingColumns(line, document.columns), QLatin1Char(' '));
        for (const ReceiptCell &cell : line.cells) {
            text.append(QChar(cell.character));
            // Wide cells take extra columns as spaces. Height scale has no text form.
            text.append(QString(cell.widthScale - 1, QLatin1Char(' ')));
        }
        // Trailing spaces go, including the padding of wide cells and the cells that tab and ESC $
        // add.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        lines.append(text);
    }
    if (document.bytesNotShown > 0)
        lines.append(notShownNote(document.bytesNotShown));
    return lines;
}

QString renderReceiptText(const ReceiptDocument &document)
{
    QString text;
    for (const QString &line : renderReceiptTextLines(document)) {
        text += line;
        text += QLatin1Char('\n');
    }
    return text;
}

void useOffscreenRenderingPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

namespace {

constexpr int kCharacterHeight = 24; // dots of a normal-size character
// A normal line is 24 + 6 = 30 dots.
constexpr int kLineGap = 6;          // default line spacing is 30 dots
constexpr int kMargin = 12;
constexpr int kCutHeight = 24;

QString monospaceFamily()
{
    // Looked up once per process: the installed family, else the listed files, else the system
    // fixed font.
    static const QString family = [] {
        const QString wanted = QStringLiteral("DejaVu Sans Mono");
        if (QFontDatabase::families().contains(wanted))
            return wanted;
        for (const char *path : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                return QFontDatabase::applicationFontFamilies(id).first();
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

QFont printerFont(bool bold, int dotsPerColumn)
{
    QFont font(monospaceFamily());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // DejaVu Sans Mono advances 0.6 em: 20 px gives the 12-dot column of the printer's font.
    font.setPixelSize(std::max(6, dotsPerColumn * 5 / 3));
    font.setBold(bold);
    font.setKerning(false);
    return font;
}

int lineHeight(const ReceiptLine &line)
{
    if (line.isCut())
        return kCutHeight;
    // A double-height line takes 2 × 24 + 6 = 54 dots.
    return line.heightScale() * kCharacterHeight + kLineGap;
}

} // namespace

QImage renderReceiptImage(const ReceiptDocument &document, const ReceiptImageOptions &options)
{
    // Returns a null image, which writeReceiptPng reports as an error.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    const int column = std::max(1, options.dotsPerColumn);
    // 48 columns of 12 dots make a 576-dot-wide picture.
    const int width = document.columns * column;
    const int maxHeight = std::max(4 * kCharacterHeight, options.maxHeight);

    // Lay the lines out first: the paper is as long as what fits below the height limit.
    const int noteHeight = kCharacterHeight + kLineGap;
    int height = kMargin;
    std::size_t shown = 0;
    for (; shown < document.lines.size(); ++shown) {
        const int next = lineHeight(document.lines[shown]);
        // Each test reserves room for the end note and bottom margin, so the note always fits.
        if (height + next + noteHeight + kMargin > maxHeight)
            break;
        height += next;
    }
    const bool cutOff = shown < document.lines.size() || document.bytesNotShown > 0;
    if (cutOff)
        height += noteHeight;
    height += kMargin;

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont regular = printerFont(false, column);
    const QFont bold = printerFont(true, column);
    // Centres the font's box vertically within the 24-dot character row.
    const qreal baseline = QFontMetricsF(regular).ascent() + (kCharacterHeight - QFontMetricsF(regular).height()) / 2;

    // `bottom` is shared by the whole line, so cells of different heights stand on one baseline.
    // Marker cells get a grey box before the glyph.
    auto drawCell = [&](const ReceiptCell &cell, int x, int bottom) {
        const int cellWidth = cell.widthScale * column;
        const int cellHeight = cell.heightScale * kCharacterHeight;
        if (cell.marker)
            painter.fillRect(x, bottom - cellHeight, cellWidth, cellHeight, QColor(0xd8, 0xd8, 0xd8));
        if (cell.character == u' ')
            return;
        const QFont &font = cell.bold ? bold : regular;
        painter.save();
        painter.setFont(font);
        painter.setPen(cell.marker ? QColor(0x40, 0x40, 0x40) : Qt::black);
        painter.translate(x, bottom - cellHeight);
        // The glyph is centred within one unscaled column, and the transform stretches it over the
        // cell's full box.
        painter.scale(cell.widthScale, cell.heightScale);
        const QString text(QChar(cell.character));
        const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QPointF((column - advance) / 2, baseline), text);
        painter.restore();
    };

    int y = kMargin;
    for (std::size_t i = 0; i < shown; ++i) {
        const ReceiptLine &line = document.lines[i];
        const int rowHeight = lineHeight(line);
        if (line.isCut()) {
            QPen pen(Qt::black);
            pen.setWidth(2);
            pen.setStyle(line.kind == ReceiptLine::Kind::FullCut ? Qt::DashLine : Qt::DotLine);
            painter.setPen(pen);
            painter.drawLine(0, y + rowHeight / 2, width, y + rowHeight / 2);
        } else {
            // Justification works in dots, so a centred line may sit half a column off the grid.
            const int free = std::max(0, width - line.columns() * column);
            int x = line.justification == ReceiptJustification::Centre  ? free / 2
                    : line.justification == ReceiptJustification::Right ? free
                                                                         : 0;
            const int bottom = y + line.heightScale() * kCharacterHeight;
            for (const ReceiptCell &cell : line.cells) {
                drawCell(cell, x, bottom);
                x += cell.widthScale * column;
            }
        }
        y += rowHeight;
    }
    if (cutOff) {
        // Bytes left uninterpreted take priority over lines that did not fit in the note.
        long long hidden = document.bytesNotShown;
        QString note = hidden > 0 ? notShownNote(hidden)
                                  : QStringLiteral("[picture stops here: %1 more lines]").arg(document.lines.size() - shown);
        int x = 0;
        // The note is cut to the paper width, one marker cell per column.
        for (QChar character : note.left(document.columns)) {
            ReceiptCell cell;
            cell.character = character.unicode();
            cell.marker = true;
            drawCell(cell, x, y + kCharacterHeight);
            x += column;
        }
    }
    painter.end();
    return image;
}

bool writeReceiptPng(const ReceiptDocument &document, const QString &path, QString *error,
                     const ReceiptImageOptions &options)
{
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QImage image = renderReceiptImage(document, options);
    if (image.isNull())
        return fail(QStringLiteral("drawing the receipt needs a QGuiApplication"));
    // QSaveFile writes to a temporary file, so `path` is replaced only if commit() succeeds.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QImageWriter writer(&file, "png");
    // Stored as 8-bit grayscale, since only black, white and grey are drawn.
    if (!writer.write(image.convertToFormat(QImage::Format_Grayscale8)))
        return fail(writer.errorString());
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace zorvi
