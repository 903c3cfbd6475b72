// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SonosMotion.h"

#include <QPointF>

#include <cmath>
#include <numbers>

namespace {

constexpr double reorderResponse = 0.32;
constexpr double dragNudgeResponse = 0.24;
constexpr double dragSettleResponse = 0.30;
constexpr int settleMs = 200;
constexpr int quickSettleMs = 120;

// ω·t at which (1 + ωt)·e^(−ωt) falls to the tolerance, by Newton's method on
// g(u) = ln(1 + u) − u − ln(tolerance); the same for every response.
double settleUnits()
{
    static const double units = [] {
        const double target = std::log(SonosMotion::settleTolerance);
        double u = 10;
        for (int i = 0; i < 50; ++i) {
            const double g = std::log1p(u) - u - target;
            const double dg = 1 / (1 + u) - 1;
            u -= g / dg;
        }
        return u;
    }();
    return units;
}

// (1 + u)·e^(−u) taken from 1, with u the spring's progress in units of 1/ω.
double criticallyDamped(double u)
{
    return 1 - (1 + u) * std::exp(-u);
}

// QEasingCurve takes a plain function: the spring over its settle time, scaled so that it
// ends exactly at 1. Critically damped springs of any response share this shape.
qreal springEasing(qreal progress)
{
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    const double units = settleUnits();
    return criticallyDamped(progress * units) / criticallyDamped(units);
}

QEasingCurve bezierSettle()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.22, 1.0), QPointF(0.36, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

SonosMotion::SonosMotion(QObject *parent)
    : QObject(parent)
{
}

QEasingCurve SonosMotion::easing(Kind kind)
{
    static const QEasingCurve bezier = bezierSettle();
    static const QEasingCurve spring = [] {
        QEasingCurve curve;
        curve.setCustomType(springEasing);
        return curve;
    }();
    switch (kind) {
    case Kind::Settle:
    case Kind::QuickSettle:
        return bezier;
    case Kind::Reorder:
    case Kind::DragNudge:
    case Kind::DragSettle:
        return spring;
    case Kind::None:
        break;
    }
    return QEasingCurve(QEasingCurve::Linear);
}

int SonosMotion::duration(Kind kind)
{
    switch (kind) {
    case Kind::Settle:
        return settleMs;
    case Kind::QuickSettle:
        return quickSettleMs;
    case Kind::Reorder:
    case Kind::DragNudge:
    case Kind::DragSettle:
        return static_cast<int>(std::lround(springSettleTime(springResponse(kind)) * 1000));
    case Kind::None:
        break;
    }
    return 0;
}

bool SonosMotion::isSpring(Kind kind)
{
    return springResponse(kind) > 0;
}

double SonosMotion::springResponse(Kind kind)
{
    switch (kind) {
    case Kind::Reorder:
        return reorderResponse;
    case Kind::DragNudge:
        return dragNudgeResponse;
    case Kind::DragSettle:
        return dragSettleResponse;
    default:
        return 0;
    }
}

double SonosMotion::springValue(double response, double seconds)
{
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / response;
    return criticallyDamped(omega * seconds);
}

double SonosMotion::springSettleTime(double response)
{
    return settleUnits() * response / (2 * std::numbers::pi);
}
