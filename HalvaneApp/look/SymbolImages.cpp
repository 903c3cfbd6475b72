// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SymbolImages.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// Loads symbol drawings from SVG resources and renders them in one colour, at a given size and
// stroke weight. Each drawing is split once into a shape and an optional eraser, and kept by name;
// finished images are kept in a second, bounded cache. A render looks there first, and on a miss
// thickens the strokes in the SVG text, paints the shape, erases the cut and tints what remains.
struct Drawing {
    QByteArray shape; // the symbol
    QByteArray cut; // what is erased from it (a gap along a slash), may be empty
    double aspect = 1;
    double heightScale = 1;
};

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/qt/qml/Halvane/symbols/") + name + QStringLiteral(".svg");
}

// Splits the drawing into the symbol and its optional <g id="cut"> group, which is drawn
// as an eraser (QSvgRenderer has no masks).
Drawing load(const QString &name)
{
    QFile file(resourcePath(name));
    // The empty shape of a default Drawing is what exists() takes as an unknown name.
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray svg = file.readAll();
    Drawing d;
    // The match ends at the first closing tag, so the cut group can't contain groups of its own.
    // Only its content is captured: attributes on the group itself have no effect.
    static const QRegularExpression cutGroup(
        QStringLiteral(R"(<g id="cut"[^>]*>(.*?)</g>)"), QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(svg);
    const QRegularExpressionMatch m = cutGroup.match(text);
    if (m.hasMatch()) {
        QString shape = text;
        shape.remove(m.capturedStart(), m.capturedLength());
        d.shape = shape.toUtf8();
        // Everything up to the first > is reused as the opening svg tag, so the file has to begin
        // with that tag. Sharing it gives both parts the same view box, which keeps the cut
        // aligned with the shape.
        const qsizetype headerEnd = text.indexOf(QLatin1Char('>')) + 1;
        d.cut = (text.left(headerEnd) + m.captured(1) + QStringLiteral("</svg>")).toUtf8();
    } else {
        d.shape = svg;
    }
    QSvgRenderer renderer(d.shape);
    const QRectF box = renderer.viewBoxF();
    // An unreadable drawing or one without height keeps both values at 1, which also avoids
    // dividing by zero. A view box of 30 by 24 gives aspect 1.25 and height scale 1.2.
    if (renderer.isValid() && box.height() > 0) {
        d.aspect = box.width() / box.height();
        d.heightScale = box.height() / 20;
    }
    return d;
}

// Unknown names are stored too, so a missing file is tried only once. Inserting another name can
// move the entries, so the returned reference must not be kept across such a call.
const Drawing &drawing(const QString &name)
{
    static QHash<QString, Drawing> cache;
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.insert(name, load(name));
    return *it;
}

// The images render() keeps, in KiB: a few hundred glyphs.
constexpr qsizetype renderCacheKiB = 1024;

// Declared ahead because render() calls it, while its definition uses functions of the namespace
// in between.
QImage draw(const QString &name, const QSize &pixelSize, const QColor &color, SymbolImages::Weight weight);

// Rewrites each stroke-width attribute in the SVG text, copying what lies between the matches
// unchanged. At bold, a width of 1.5 becomes 2.040. Only plain numbers in double quotes match, so
// widths set in a style are not scaled.
QByteArray withStrokeScale(const QByteArray &svg, double scale)
{
    if (qFuzzyCompare(scale, 1.0)) return svg;
    static const QRegularExpression width(QStringLiteral(R"(stroke-width="([0-9.]+)\")"));
    QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(m.captured(1).toDouble() * scale, 0, 'f', 3);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

} // namespace

namespace SymbolImages {

bool exists(const QString &name)
{
    return !name.isEmpty() && !drawing(name).shape.isEmpty();
}

double aspectRatio(const QString &name)
{
    return exists(name) ? drawing(name).aspect : 1.0;
}

double heightScale(const QString &name)
{
    return exists(name) ? drawing(name).heightScale : 1.0;
}

double strokeScale(Weight weight)
{
    switch (weight) {
    case Weight::regular:
        return 1.0;
    case Weight::medium:
        return 1.1;
    case Weight::semibold:
        return 1.22;
    case Weight::bold:
        return 1.36;
    }
    return 1.0;
}

QImage render(const QString &name, const QSize &pixelSize, const QColor &color, Weight weight)
{
    if (pixelSize.isEmpty()) return {};
    // Every row asks for the same few glyphs: drawn once, shared (QImage shares its pixels).
    static QMutex mutex;
    static QCache<QString, QImage> drawn(renderCacheKiB);
    // Everything that affects the pixels has to be in the key, or one request would be given
    // another's image.
    const QString key = QStringLiteral("%1/%2x%3/%4/%5")
                            .arg(name)
                            .arg(pixelSize.width())
                            .arg(pixelSize.height())
                            .arg(color.rgba(), 0, 16)
                            .arg(int(weight));
    // The lock is held while drawing as well, so a second thread asking for the same glyph waits
    // and then finds it in the cache.
    const QMutexLocker lock(&mutex);
    // The cache owns the object and may delete it on a later insert, so it is copied out while the
    // lock is held.
    if (const QImage *image = drawn.object(key)) return *image;
    const QImage image = draw(name, pixelSize, color, weight);
    // The cost is in KiB and at least 1, so tiny images count too: 32 by 32 pixels at 4 bytes cost
    // 4. An image larger than the whole cache is dropped at once, but the local copy is still
    // returned.
    drawn.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return image;
}

} // namespace SymbolImages

namespace {

QImage draw(const QString &name, const QSize &pixelSize, const QColor &color, SymbolImages::Weight weight)
{
    using namespace SymbolImages;
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!exists(name)) return image;
    const Drawing &d = drawing(name);
    const double scale = strokeScale(weight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(pixelSize));
    QSvgRenderer shape(withStrokeScale(d.shape, scale));
    shape.setAspectRatioMode(Qt::KeepAspectRatio);
    shape.render(&painter, bounds);
    if (!d.cut.isEmpty()) {
        QSvgRenderer cut(withStrokeScale(d.cut, scale));
        cut.setAspectRatioMode(Qt::KeepAspectRatio);
        // The cut's colour is irrelevant: its opacity alone removes what the shape has painted, so
        // it must come after the shape.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cut.render(&painter, bounds);
    }
    // Tint: keep the drawing's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(bounds, color);
    return image;
}

} // namespace
