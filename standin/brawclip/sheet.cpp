// brawclip sheet: lays pictures out in a grid, each with its label drawn on it, for the README's picture.
#include "brawclip/commands.h"

#include "clip/filesink.h"
#include "platform/qtimagepool.h"
#include "platform/signalremoval.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

namespace brawclip
{

namespace
{

// The command line is checked first, then every panel is loaded into memory, because the sheet's
// cell size is the largest width and the largest height among them. The panels are painted in
// reading order into one image, each label over its picture. Only the finished image goes to
// writePicture(), so a panel that cannot be read ends the command before the output is touched.
struct Panel {
    QString label;
    QImage picture;
};

bool readPanels(const QStringList& items, int width, std::vector<Panel>* panels, QString* error)
{
    for (const QString& item : items) {
        const qsizetype equals = item.indexOf('=');
        // The first equals sign splits the item, so a path may hold more of them but a label
        // cannot: a=b=c.png is label a, file b=c.png. The test refuses both a missing sign (-1)
        // and an empty label (0).
        if (equals <= 0) {
            *error = QStringLiteral("each panel is LABEL=PICTURE, not \"%1\"").arg(item);
            return false;
        }
        const QString file = item.mid(equals + 1);
        QImage picture(file);
        if (picture.isNull()) {
            *error = QStringLiteral("cannot read %1 as a picture").arg(file);
            return false;
        }
        // Height follows the aspect ratio: 1920x1080 at width 480 becomes 480x270. A width of 0
        // leaves the picture at its own size.
        if (width > 0 && picture.width() != width)
            picture = picture.scaledToWidth(width, Qt::SmoothTransformation);
        // The sheet's own format, which has no alpha, so painting needs no further conversion.
        panels->push_back({item.left(equals), picture.convertToFormat(QImage::Format_RGB32)});
    }
    return true;
}

// The label in the panel's top left corner, white on a dark band, sized to the panel.
void drawLabel(QPainter& painter, const QRect& panel, const QString& label)
{
    QFont font = painter.font();
    // The rectangle passed in is the whole cell, so all labels on a sheet get one size: a 270
    // pixel cell gives 19, and one under 154 pixels stays at 10. Setting the size in pixels is
    // also what makes pixelSize() below usable for the margin.
    font.setPixelSize(std::max(10, panel.height() / 14));
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int margin = font.pixelSize() / 2;
    const QRect text = metrics.boundingRect(label).translated(panel.topLeft() + QPoint(2 * margin, 2 * margin));
    // Only the left edge and the width come from the label's own bounds. The vertical place and
    // height come from the panel and the font, so the bands in a row line up whatever letters they
    // hold.
    const QRect box =
        QRect(text.left() - margin, panel.top() + margin, text.width() + 2 * margin, metrics.height() + margin);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}

// The picture in the format the path's suffix names, encoded in memory and written as a clip is: through a
// link, never over anything but a regular file, every write checked, nothing left behind when one fails.
int writePicture(const QImage& picture, const QString& path)
{
    removeTemporaryFilesOnSignal();
    standin::FileSink sink(path, standin::FileSink::Existing::Replace);
    QString error;
    // Created before the encoding, so an output that cannot be made fails without that work.
    if (!sink.create(&error))
        return fail(error);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file name for Qt to take the format from, so it is passed explicitly;
    // Sheet.PNG gives png.
    QImageWriter writer(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    if (!writer.write(picture))
        return fail(QStringLiteral("cannot write %1").arg(path));
    // append() is given no error string, so when it fails the message is taken from the sink
    // instead.
    if (!sink.append(encoded.constData(), size_t(encoded.size())) || !sink.commit(&error))
        return fail(error.isEmpty() ? sink.failure() : error);
    return 0;
}

} // namespace

int runSheet(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes one picture of the given ones in a grid, each labelled."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The picture to write."));
    parser.addPositionalArgument(QStringLiteral("LABEL=PICTURE"), QStringLiteral("A panel, in reading order."));
    const QCommandLineOption columns(QStringLiteral("columns"), QStringLiteral("Panels per row (default 2)."),
                                     QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption width(QStringLiteral("width"),
                                   QStringLiteral("Width of each panel in pixels (default the first picture's)."),
                                   QStringLiteral("W"), QStringLiteral("0"));
    parser.addOption(columns);
    parser.addOption(width);
    if (const auto status =
            parseCommand(parser, QStringLiteral("sheet"), QStringLiteral("[options] OUT.png LABEL=PICTURE..."), args))
        return *status;
    QStringList items = parser.positionalArguments();
    bool columnsOk = false, widthOk = false;
    const int perRow = parser.value(columns).toInt(&columnsOk), panelWidth = parser.value(width).toInt(&widthOk);
    // Refusing fewer than one column also keeps the divisions by perRow below valid.
    if (!columnsOk || perRow < 1 || !widthOk || panelWidth < 0 || panelWidth > 8192)
        return fail(QStringLiteral("--columns needs a number above 0 and --width one from 0 to 8192"));
    if (items.size() < 2)
        return fail(QStringLiteral("sheet needs the picture to write and at least one LABEL=PICTURE"));
    const QString output = items.takeFirst();
    // The scale, the conversion, the painter and the writer hand large pictures to Qt's thread pool.
    requireQtImageThreads();
    std::vector<Panel> panels;
    QString error;
    if (!readPanels(items, panelWidth, &panels, &error))
        return fail(error);
    // All cells share one size, so a smaller picture sits in its cell's top left corner with black
    // to its right and below.
    int cellWidth = 0, cellHeight = 0;
    for (const Panel& p : panels) {
        cellWidth = std::max(cellWidth, p.picture.width());
        cellHeight = std::max(cellHeight, p.picture.height());
    }
    // Rounds up: 5 panels at 2 per row make (5 + 1) / 2 = 3 rows, the last with one black cell.
    const int count = int(panels.size()), rows = (count + perRow - 1) / perRow;
    // With fewer panels than columns the sheet is only as wide as the panels: one panel at the
    // default of 2 gives one column.
    QImage sheet(cellWidth * std::min(perRow, count), cellHeight * rows, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < count; ++i) {
        const QRect cell(cellWidth * (i % perRow), cellHeight * (i / perRow), cellWidth, cellHeight);
        painter.drawImage(cell.topLeft(), panels[size_t(i)].picture);
        drawLabel(painter, cell, panels[size_t(i)].label);
    }
    // Ends the drawing before the image is read for encoding; the painter would otherwise stay
    // active on it until the function returns.
    painter.end();
    return writePicture(sheet, output);
}

} // namespace brawclip
