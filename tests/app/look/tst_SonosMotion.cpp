// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SonosMotion.h"

#include <QTest>

#include <cmath>
#include <numbers>

using Kind = SonosMotion::Kind;

namespace {

// The y of the cubic Bézier (0,0) p1 p2 (1,1) at the parameter where its x is `x`.
double bezierAt(QPointF p1, QPointF p2, double x)
{
    // One coordinate of the curve at parameter `t`. The end points are fixed at 0 and 1, so the
    // first Bernstein term vanishes and the last is plain t³.
    const auto coord = [](double a, double b, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    // Bisects for the parameter whose x matches. This needs x to rise with the parameter, which
    // holds when both control points have x between 0 and 1. Sixty halvings narrow the range to
    // about the precision of a double.
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (coord(p1.x(), p2.x(), mid) < x ? lo : hi) = mid;
    }
    return coord(p1.y(), p2.y(), (lo + hi) / 2);
}

} // namespace

// Checks the motion curves against formulas worked out here, independently of `SonosMotion`: a
// bisected Bézier for the settling kinds and the closed form of a critically damped spring for the
// others.
class SonosMotionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void durations_data();
    void durations();
    void bezierFollowsItsControlPoints();
    void springsAreCriticallyDamped_data();
    void springsAreCriticallyDamped();
    void noneIsInstant();
};

void SonosMotionTest::durations_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("response"); // 0 for the Bézier curves
    QTest::addColumn<int>("durationMs");
    // A spring lasts until it stays within 0.1 % of its target: about 1.47 responses.
    QTest::newRow("settle") << Kind::Settle << 0.0 << 200;
    QTest::newRow("quickSettle") << Kind::QuickSettle << 0.0 << 120;
    // 1.4695 * 0.32 s is 0.4702 s, which rounds to 470 ms. The two rows below follow from 0.24 and
    // 0.30 in the same way.
    QTest::newRow("reorder") << Kind::Reorder << 0.32 << 470;
    QTest::newRow("dragNudge") << Kind::DragNudge << 0.24 << 353;
    QTest::newRow("dragSettle") << Kind::DragSettle << 0.30 << 441;
}

void SonosMotionTest::durations()
{
    QFETCH(Kind, kind);
    QFETCH(double, response);
    QFETCH(int, durationMs);
    QCOMPARE(SonosMotion::springResponse(kind), response);
    QCOMPARE(SonosMotion::isSpring(kind), response > 0);
    QCOMPARE(SonosMotion::duration(kind), durationMs);
    // `QEasingCurve` reports `Custom` for a curve set from a function, which is how a spring has
    // to be supplied.
    QCOMPARE(SonosMotion::easing(kind).type(), response > 0 ? QEasingCurve::Custom : QEasingCurve::BezierSpline);
}

void SonosMotionTest::bezierFollowsItsControlPoints()
{
    const QEasingCurve curve = SonosMotion::easing(Kind::Settle);
    // The two kinds share one curve and differ only in duration, 200 against 120 ms.
    QCOMPARE(curve, SonosMotion::easing(Kind::QuickSettle));
    for (double x = 0.05; x < 1; x += 0.1)
        QVERIFY2(std::abs(curve.valueForProgress(x) - bezierAt({ 0.22, 1.0 }, { 0.36, 1.0 }, x)) < 1e-3,
            qPrintable(QString::number(x)));
    QCOMPARE(curve.valueForProgress(1), 1.0);
}

void SonosMotionTest::springsAreCriticallyDamped_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::newRow("reorder") << Kind::Reorder;
    QTest::newRow("dragNudge") << Kind::DragNudge;
    QTest::newRow("dragSettle") << Kind::DragSettle;
}

void SonosMotionTest::springsAreCriticallyDamped()
{
    QFETCH(Kind, kind);
    const double response = SonosMotion::springResponse(kind);
    const double omega = 2 * std::numbers::pi / response;
    const double settle = SonosMotion::springSettleTime(response);
    QCOMPARE(SonosMotion::duration(kind), int(std::lround(settle * 1000)));
    // At the settle time the distance still to go equals the tolerance itself, so the settle time
    // is neither too short nor longer than needed.
    QVERIFY(std::abs(1 - SonosMotion::springValue(response, settle) - SonosMotion::settleTolerance) < 1e-9);

    const QEasingCurve curve = SonosMotion::easing(kind);
    QCOMPARE(curve.valueForProgress(0), 0.0);
    QCOMPARE(curve.valueForProgress(1), 1.0);
    double previous = 0;
    // Leaves out both ends, which are compared exactly above.
    for (int i = 1; i < 100; ++i) {
        const double t = settle * i / 100;
        // Position of a critically damped spring released at rest from 0 towards 1.
        const double x = 1 - (1 + omega * t) * std::exp(-omega * t);
        QVERIFY(std::abs(SonosMotion::springValue(response, t) - x) < 1e-12);
        // The easing is the spring over its settle time, never past the target.
        const double eased = curve.valueForProgress(i / 100.0);
        // The spring has only reached 1 - tolerance when it settles. Dividing by that value
        // stretches the curve to end on exactly 1, so the animation does not stop short or jump at
        // the end.
        QVERIFY(std::abs(eased - x / (1 - SonosMotion::settleTolerance)) < 1e-6);
        QVERIFY(eased > previous && eased <= 1);
        previous = eased;
    }
}

void SonosMotionTest::noneIsInstant()
{
    QCOMPARE(SonosMotion::duration(Kind::None), 0);
    QCOMPARE(SonosMotion::easing(Kind::None).type(), QEasingCurve::Linear);
}

// Needs no display, since only curve arithmetic is tested.
QTEST_GUILESS_MAIN(SonosMotionTest)
#include "tst_SonosMotion.moc"
