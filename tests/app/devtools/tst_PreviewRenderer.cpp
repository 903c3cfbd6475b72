// SPDX-License-Identifier: GPL-3.0-or-later
#include "devtools/WindowCapture.h"
#include "XSession.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built program with `--render-preview` as a child process, then checks its exit code,
// its printed lines and the pixels of the PNG files it writes. `render` strips the display
// variables from the child's environment, so a run without a display must take the flat drawing
// path, while a run given the Xvfb server's display must capture a real window. This list supplies
// both the expected lines and the files to open, so its order must match the order in which the
// program prints. The other tests call `WindowCapture` directly in the test's own process.
const QStringList fileNames {
    u"halvane-dark.png"_qs,
    u"halvane-light.png"_qs,
    u"halvane-drag-dark.png"_qs,
    u"halvane-ungroup-light.png"_qs,
    u"halvane-solo-dark.png"_qs,
    u"halvane-empty-dark.png"_qs,
};

// Compared as part of the whole line, leading space included. The run under Xvfb expects the same
// lines without it.
const QString fallbackNote = u" (flat fallback: the session is locked or the display is asleep)"_qs;

QString program()
{
    // The macro has to expand to a string literal, because `QStringLiteral` builds its data at
    // compile time.
    return QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs;
}

struct Run {
    // Stays -1 when the program never starts or runs out of time, so a test that expects 0 fails
    // instead of reading a default as success.
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// The program with `arguments`, and no display unless one is given.
Run render(const QStringList &arguments, const QString &display = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // `QT_QPA_PLATFORM` goes too: an inherited value would choose the child's platform plugin
    // whatever display it is given.
    for (const QString &name : { u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs })
        env.remove(name);
    if (!display.isEmpty()) env.insert(u"DISPLAY"_qs, display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program(), arguments);
    Run run;
    // Also false when the program could not be started, in which case the caller gets the default
    // `Run` with no lines.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed child to end before `process` is destroyed.
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Qt's own warnings (no XDG_RUNTIME_DIR and the like) are not the renderer's lines.
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(u"Failed to render "_qs)) run.err.append(line);
    return run;
}

QColor rgbF(double r, double g, double b)
{
    // The casts make the narrowing explicit, as `fromRgbF` takes floats in Qt 6.
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Compares each channel by itself and ignores alpha. With the default tolerance, a red of 31
// matches 37 but not 38.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class PreviewRendererTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rendersFlatWithoutADisplay();
    void capturesTheWindowUnderXvfb();
    void reportsEveryScenarioItCannotWrite();
    void blankTest_data();
    void blankTest();
    void gradientRunsCornerToCorner();
    void nothingToCaptureWritesNothing();
};

void PreviewRendererTest::rendersFlatWithoutADisplay()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"shots/nested"_qs); // created with its parents
    const Run run = render({ u"--render-preview"_qs, out });
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringList());
    QStringList expected;
    for (const QString &name : fileNames)
        expected.append(u"Rendered "_qs + QDir(out).filePath(name) + fallbackNote);
    // Whole lists are compared, so a missing, extra or reordered line fails as well as a wrong
    // one.
    QCOMPARE(run.out, expected);
    for (const QString &name : fileNames) {
        const QImage image(QDir(out).filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The panel, 24 points of flat grey all round, at least 120 high.
        QCOMPARE(image.width(), 320 + 48);
        QVERIFY(image.height() >= 120 + 48);
        // The expected appearance comes from the file name: `halvane-ungroup-light.png` has no
        // "dark" in it and is checked against the light colours.
        const bool dark = name.contains(u"dark"_qs);
        QVERIFY2(
            near(image.pixelColor(2, 2), dark ? rgbF(0.12, 0.12, 0.12) : rgbF(0.86, 0.86, 0.86), 2), qPrintable(name));
        // Cuts the 24 pixel margin off first. With the margin left in, a panel that is one flat
        // colour could still pass as drawn, because the margin adds a second colour.
        QVERIFY(!WindowCapture::isBlank(image.copy(24, 24, 320, image.height() - 48)));
    }
    // The empty household shows its short empty state; the demo household is taller.
    QVERIFY(QImage(QDir(out).filePath(u"halvane-empty-dark.png"_qs)).height()
        < QImage(QDir(out).filePath(u"halvane-dark.png"_qs)).height());
}

void PreviewRendererTest::capturesTheWindowUnderXvfb()
{
    // Only the server: the renderer needs no tray, no xdotool.
    XSession server;
    QString error;
    // A machine without Xvfb skips this test rather than failing it.
    if (!server.start(QSize(1600, 1000), &error))
        QSKIP(qPrintable(u"Xvfb is not installed or did not start: "_qs + error));
    QTemporaryDir dir;
    const Run run = render({ u"--render-preview"_qs, dir.path() }, server.display());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringList());
    QStringList expected;
    for (const QString &name : fileNames)
        expected.append(u"Rendered "_qs + QDir(dir.path()).filePath(name));
    // The lines must lack `fallbackNote`, so a program that quietly fell back to flat drawing
    // under Xvfb fails here.
    QCOMPARE(run.out, expected);
    for (const QString &name : fileNames) {
        const QImage image(QDir(dir.path()).filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // The window with 36 points of gradient (and its shadow) on every side.
        QCOMPARE(image.width(), 320 + 72);
        // The margin counts twice, above and below: at least 120 + 2 * 36 = 192 pixels.
        QVERIFY(image.height() >= 120 + 72);
        const bool dark = name.contains(u"dark"_qs);
        QVERIFY2(
            near(image.pixelColor(0, 0), dark ? rgbF(0.12, 0.20, 0.42) : rgbF(0.55, 0.74, 0.96)), qPrintable(name));
        // Inside the window, the panel's own surface (not the gradient).
        QVERIFY(!near(image.pixelColor(36 + 160, 36 + 2), image.pixelColor(0, 0), 20));
        // The shadow darkens the gradient under the window.
        const QColor below = image.pixelColor(36 + 160, image.height() - 36 + 8);
        // The gradient changes from place to place, so the shadow is judged against the same pixel
        // of a fresh gradient of equal size, not against the corner. In an image 300 high that
        // pixel is in row 300 - 36 + 8 = 272, eight below the window's first outside row.
        const QColor backdrop
            = WindowCapture::gradient(image.size(), dark).pixelColor(36 + 160, image.height() - 36 + 8);
        QVERIFY2(below.lightness() < backdrop.lightness(), qPrintable(name));
    }
}

void PreviewRendererTest::reportsEveryScenarioItCannotWrite()
{
    QTemporaryDir dir;
    // A regular file stands where a parent directory is needed, so `file/shots` cannot be created
    // whatever the user's permissions are.
    QFile blocker(dir.filePath(u"file"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = render({ u"--render-preview"_qs, dir.filePath(u"file/shots"_qs) });
    // Failed scenarios do not change the exit code. They show only in the error lines, one for
    // each file name, and the run goes on to the last scenario.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringList());
    QStringList expected;
    for (const QString &name : fileNames)
        expected.append(u"Failed to render "_qs + name);
    QCOMPARE(run.err, expected);
}

void PreviewRendererTest::blankTest_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("blank");
    QImage transparent(64, 64, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    // The copy shares its pixels until `fill` detaches it, so `transparent` keeps its own content
    // for its row.
    QImage faint = transparent;
    faint.fill(QColor(0, 0, 0, 8));
    QImage black(64, 64, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage drawn = black;
    // Paints a white band over rows 20 to 39 of the black image. Two opaque colours are enough to
    // count as drawn.
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            drawn.setPixelColor(x, y, Qt::white);
    QTest::newRow("null") << QImage() << true;
    QTest::newRow("transparent") << transparent << true;
    QTest::newRow("alpha below 9") << faint << true;
    QTest::newRow("one flat colour") << black << true;
    QTest::newRow("drawn") << drawn << false;
}

void PreviewRendererTest::blankTest()
{
    QFETCH(QImage, image);
    QFETCH(bool, blank);
    QCOMPARE(WindowCapture::isBlank(image), blank);
}

void PreviewRendererTest::gradientRunsCornerToCorner()
{
    const QImage dark = WindowCapture::gradient(QSize(400, 300), true);
    QVERIFY(near(dark.pixelColor(0, 0), rgbF(0.12, 0.20, 0.42), 3));
    // (399, 299) is the last pixel of a 400 x 300 image, the corner opposite the start.
    QVERIFY(near(dark.pixelColor(399, 299), rgbF(0.05, 0.07, 0.12), 3));
    const QImage light = WindowCapture::gradient(QSize(400, 300), false);
    QVERIFY(near(light.pixelColor(0, 0), rgbF(0.55, 0.74, 0.96), 3));
    QVERIFY(near(light.pixelColor(399, 299), rgbF(0.80, 0.88, 0.74), 3));
}

void PreviewRendererTest::nothingToCaptureWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"none.png"_qs);
    // The folder exists and is writable, so the missing file below comes from the refused capture
    // and not from a bad path.
    QVERIFY(!WindowCapture::capture({}, QRect(0, 0, 100, 100), path));
    QVERIFY(!QFile::exists(path));
}

QTEST_MAIN(PreviewRendererTest)
#include "tst_PreviewRenderer.moc"
