// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SymbolCatalog.h"
#include "look/SymbolImageProvider.h"
#include "look/SymbolImages.h"
#include "panel/HalvaneQml.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

// Every symbol the panel and the tray name.
const QStringList symbolNames {
    u"hifispeaker"_qs,
    u"hifispeaker.fill"_qs,
    u"tv"_qs,
    u"tv.and.hifispeaker.fill"_qs,
    u"play.fill"_qs,
    u"pause.fill"_qs,
    u"forward.fill"_qs,
    u"person.wave.2.fill"_qs,
    u"moon"_qs,
    u"moon.fill"_qs,
    u"speaker.fill"_qs,
    u"speaker.slash.fill"_qs,
    u"speaker.wave.1.fill"_qs,
    u"speaker.wave.2.fill"_qs,
    u"speaker.wave.3.fill"_qs,
    u"rectangle.portrait.and.arrow.right"_qs,
    u"arrow.right"_qs,
};

struct Coverage {
    double ink = 0; // summed alpha over the image area, 0…1
    double partial = 0; // share of the inked pixels that are only partly covered (edges)
};

Coverage coverage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int inked = 0;
    int partial = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(argb.pixel(x, y));
            sum += a / 255.0;
            if (a > 0) ++inked;
            if (a > 0 && a < 255) ++partial;
        }
    return { sum / (argb.width() * argb.height()), inked ? double(partial) / inked : 0 };
}

QSize pixelSize(const QString &name, double points, double scale)
{
    return QSize(qRound(points * SymbolImages::aspectRatio(name) * scale), qRound(points * scale));
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everySymbolIsDrawn_data();
    void everySymbolIsDrawn();
    void crispAtTwice_data();
    void crispAtTwice();
    void heavierWeightsThickenStrokes();
    void slashIsCutFromTheSpeaker();
    void providerServesTheCatalogsAddresses();
    void iconAsksForDevicePixels();
};

void SymbolsTest::everySymbolIsDrawn_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : symbolNames)
        QTest::newRow(qPrintable(name)) << name;
}

void SymbolsTest::everySymbolIsDrawn()
{
    QFETCH(QString, name);
    QVERIFY(SymbolImages::exists(name));
    const QColor tint(10, 132, 255, 200);
    const QImage image = SymbolImages::render(name, pixelSize(name, 13, 1), tint, SymbolImages::Weight::medium);
    QCOMPARE(image.size(), pixelSize(name, 13, 1));
    const Coverage c = coverage(image);
    QVERIFY2(c.ink > 0.08 && c.ink < 0.8, qPrintable(QString::number(c.ink)));
    // One colour: every inked pixel carries the tint, at most at its alpha.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb px = argb.pixel(x, y);
            if (qAlpha(px) < 64) continue;
            QVERIFY(qAlpha(px) <= tint.alpha());
            QVERIFY(qAbs(qRed(px) - tint.red()) <= 4 && qAbs(qGreen(px) - tint.green()) <= 4
                && qAbs(qBlue(px) - tint.blue()) <= 4);
        }
}

void SymbolsTest::crispAtTwice_data()
{
    everySymbolIsDrawn_data();
}

// Drawn anew at twice the pixels, not scaled: the same share of ink, and relatively fewer
// soft edge pixels.
void SymbolsTest::crispAtTwice()
{
    QFETCH(QString, name);
    const Coverage once = coverage(SymbolImages::render(name, pixelSize(name, 12, 1), Qt::black));
    const Coverage twice = coverage(SymbolImages::render(name, pixelSize(name, 12, 2), Qt::black));
    QVERIFY2(qAbs(once.ink - twice.ink) < 0.25 * once.ink, qPrintable(u"%1 %2"_qs.arg(once.ink).arg(twice.ink)));
    QVERIFY2(twice.partial < once.partial, qPrintable(u"%1 %2"_qs.arg(once.partial).arg(twice.partial)));
}

void SymbolsTest::heavierWeightsThickenStrokes()
{
    const QSize size = pixelSize(u"arrow.right"_qs, 20, 2);
    const double regular = coverage(SymbolImages::render(u"arrow.right"_qs, size, Qt::black)).ink;
    const double bold
        = coverage(SymbolImages::render(u"arrow.right"_qs, size, Qt::black, SymbolImages::Weight::bold)).ink;
    QVERIFY2(bold > regular * 1.2, qPrintable(u"%1 %2"_qs.arg(regular).arg(bold)));
}

void SymbolsTest::slashIsCutFromTheSpeaker()
{
    // Beside the slash a gap is erased from the speaker's body: a point on that gap is ink
    // in the plain speaker and empty in the muted one. (The drawings are 24 x 20 units;
    // this is the unit point (8, 5.25), rendered at 2 pixels per unit.)
    const QSize size(48, 40);
    const QPoint gap(16, 10);
    auto alphaAt = [&](const QString &name) {
        return qAlpha(SymbolImages::render(name, size, Qt::black).convertToFormat(QImage::Format_ARGB32).pixel(gap));
    };
    QCOMPARE(alphaAt(u"speaker.fill"_qs), 255);
    QVERIFY2(alphaAt(u"speaker.slash.fill"_qs) < 40, qPrintable(QString::number(alphaAt(u"speaker.slash.fill"_qs))));
}

void SymbolsTest::providerServesTheCatalogsAddresses()
{
    SymbolCatalog catalog;
    const QUrl url = catalog.source(u"pause.fill"_qs, QColor(255, 0, 0, 128), u"semibold"_qs);
    QCOMPARE(url.scheme(), u"image"_qs);
    QCOMPARE(url.host(), u"symbol"_qs);
    SymbolImageProvider provider;
    QSize size;
    const QImage image = provider.requestImage(url.path().mid(1), &size, QSize(32, 40));
    QCOMPARE(size, QSize(32, 40));
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb middle = argb.pixel(8, 20); // inside the left bar
    QCOMPARE(qAlpha(middle), 128);
    QVERIFY(qRed(middle) > 240 && qGreen(middle) < 10);
    // Without a size: one pixel per point at 16 points.
    provider.requestImage(u"pause.fill/ff000000/regular"_qs, &size, QSize());
    QCOMPARE(size, QSize(qRound(16 * SymbolImages::aspectRatio(u"pause.fill"_qs)), 16));
    QCOMPARE(catalog.source(QString(), Qt::black, {}), QUrl());
}

// The test runs at a device pixel ratio of 2 (see main): the icon asks for twice its size.
void SymbolsTest::iconAsksForDevicePixels()
{
    QQuickView view;
    HalvaneQml::prepare(*view.engine());
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Halvane\nSymbolIcon { name: \"speaker.wave.2.fill\"; pointSize: 11.5 }",
        QUrl(u"qrc:/test/Icon.qml"_qs));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *icon = qobject_cast<QQuickItem *>(object.get());
    icon->setParentItem(view.contentItem());
    view.resize(40, 40);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.effectiveDevicePixelRatio(), 2.0);
    QQuickItem *image = icon->childItems().last();
    QCOMPARE(image->property("sourceSize").toSize(), (icon->size() * 2).toSize());
    QCOMPARE(icon->height(), 12.0); // 11.5 points, rounded
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    SymbolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Symbols.moc"
