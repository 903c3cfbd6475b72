// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The named animations of the panel. The store tags each batch of changes with one of them
// (SonosStore::lastMotion) and the views animate that batch with its curve and duration:
//
//   NumberAnimation { easing: SonosMotion.easing(store.lastMotion)
//                     duration: SonosMotion.duration(store.lastMotion) }
//
// The Bézier motions are QEasingCurve::BezierSpline; the springs are critically damped,
// x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / response, played as a custom easing over the
// time they take to settle.
class SonosMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Capitalised because QML only sees enum values that begin with a capital letter.
    // None: a change the store makes without animation.
    enum class Kind { None, Settle, QuickSettle, Reorder, DragNudge, DragSettle };
    Q_ENUM(Kind)

    // A spring settles when it is this close to its target.
    static constexpr double settleTolerance = 0.001;

    explicit SonosMotion(QObject *parent = nullptr);

    // Linear with duration 0 for None.
    Q_INVOKABLE static QEasingCurve easing(SonosMotion::Kind kind);
    // Milliseconds: the curve's duration, or the spring's settle time; 0 for None.
    Q_INVOKABLE static int duration(SonosMotion::Kind kind);
    static bool isSpring(SonosMotion::Kind kind);

    // Seconds: 0.32, 0.24, 0.30 for the springs, 0 otherwise.
    static double springResponse(Kind kind);
    // x(t) of a critically damped spring of `response` seconds, `seconds` after it started.
    static double springValue(double response, double seconds);
    // Seconds until x(t) stays within settleTolerance of 1.
    static double springSettleTime(double response);
};
