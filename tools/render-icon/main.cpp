// SPDX-License-Identifier: GPL-3.0-or-later
// render-icon SVG PNG SIDE: draws the SVG into a transparent SIDE×SIDE PNG. Used by the
// build for the application icon's fixed sizes, so they never drift from the drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const int side = arguments.size() == 4 ? arguments[3].toInt(&ok) : 0;
    if (!ok || side < 1 || side > 1024) {
        std::fputs("usage: render-icon SVG PNG SIDE\n", stderr);
        return 2;
    }
    QSvgRenderer svg(arguments[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(0, 0, side, side));
    painter.end();
    if (!image.save(arguments[2], "PNG")) {
        std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(arguments[2]));
        return 1;
    }
    return 0;
}
