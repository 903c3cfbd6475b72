// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/DesignTokens.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QScreen>
#include <QStyleHints>

namespace {

// Supplies colours and text sizes to the QML views and tracks whether the dark or light set
// applies. The colour getters look up palette() with the current dark flag on each read, so
// nothing is cached per colour. updateDark() is the one place that changes the flag, reached from
// the constructor, from setAppearance() and from the desktop's change signal. Its darkChanged
// signal makes QML bindings read the colours again.
QColor rgba(int r, int g, int b, double alpha)
{
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

const DesignTokens::Palette &DesignTokens::palette(bool dark)
{
    // Label colours are black or white at falling opacities, as menus draw them; the accent
    // is a calm blue that keeps white text legible on it in both appearances.
    static const Palette light {
        .primary = rgba(0, 0, 0, 0.86),
        .secondary = rgba(0, 0, 0, 0.55),
        .tertiary = rgba(0, 0, 0, 0.36),
        .separator = rgba(0, 0, 0, 0.11),
        .accent = QColor(0x00, 0x6F, 0xE6),
        .panelBackground = QColor(0xF3, 0xF3, 0xF4),
        .windowBackground = QColor(0xEC, 0xEC, 0xEE),
        .chipMaterial = rgba(252, 252, 253, 0.8),
        .chipBorder = rgba(0, 0, 0, 0.10),
        .sliderTrack = rgba(0, 0, 0, 0.14),
        // White would vanish on this panel (1.03:1); half black stands 3.9:1 against it.
        .sliderFill = rgba(0, 0, 0, 0.5),
        .sliderTrackEdge = rgba(0, 0, 0, 0.14),
        .sliderKnob = QColor(0xFF, 0xFF, 0xFF),
        .sliderKnobBorder = rgba(0, 0, 0, 0.22),
    };
    static const Palette darkPalette {
        .primary = rgba(255, 255, 255, 0.88),
        .secondary = rgba(255, 255, 255, 0.56),
        .tertiary = rgba(255, 255, 255, 0.34),
        .separator = rgba(255, 255, 255, 0.12),
        .accent = QColor(0x2F, 0x8A, 0xF5),
        .panelBackground = QColor(0x2A, 0x2A, 0x2D),
        .windowBackground = QColor(0x24, 0x24, 0x26),
        .chipMaterial = rgba(64, 64, 68, 0.8),
        .chipBorder = rgba(255, 255, 255, 0.12),
        .sliderTrack = rgba(255, 255, 255, 0.16),
        .sliderFill = rgba(255, 255, 255, 0.8),
        .sliderTrackEdge = rgba(0, 0, 0, 0),
        .sliderKnob = QColor(0xF2, 0xF2, 0xF2),
        .sliderKnobBorder = rgba(0, 0, 0, 0.35),
    };
    return dark ? darkPalette : light;
}

bool DesignTokens::systemPrefersDark()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An unknown scheme falls through to the palette test below, as do Qt versions without this
    // call.
    if (const QStyleHints *hints = QGuiApplication::styleHints(); hints->colorScheme() != Qt::ColorScheme::Unknown)
        return hints->colorScheme() == Qt::ColorScheme::Dark;
#endif
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

qreal DesignTokens::pointSize(qreal pixels)
{
    // Qt Quick turns point sizes into pixels at the primary screen's logical DPI.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    // Inverts Qt's conversion: 13 pixels at 96 DPI are 9.75 points, and 9.75 × 96 / 72 is 13
    // again. A missing screen or a DPI of zero counts as 96.
    return pixels * 72 / (dpi > 0 ? dpi : 96);
}

DesignTokens *DesignTokens::forEngine(QQmlEngine &engine)
{
    const int type = qmlTypeId("Halvane", 1, 0, "DesignTokens");
    return engine.singletonInstance<DesignTokens *>(type);
}

DesignTokens::DesignTokens(QObject *parent)
    : QObject(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // The connection stays active under a fixed appearance too; updateDark() then arrives at the
    // same value and emits nothing.
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &DesignTokens::updateDark);
#endif
    updateDark();
}

void DesignTokens::setAppearance(Appearance appearance)
{
    if (appearance == m_appearance) return;
    m_appearance = appearance;
    // Listeners run before the dark flag is recomputed, so a handler of this signal can still see
    // the old isDark() and colours.
    Q_EMIT appearanceChanged();
    updateDark();
}

void DesignTokens::updateDark()
{
    bool dark = false;
    switch (m_appearance) {
    case Appearance::System:
        dark = systemPrefersDark();
        break;
    case Appearance::Light:
        dark = false;
        break;
    case Appearance::Dark:
        dark = true;
        break;
    }
    // Bindings are woken only by a real change: going from System to Dark on a dark desktop emits
    // appearanceChanged but not darkChanged.
    if (dark == m_dark) return;
    m_dark = dark;
    Q_EMIT darkChanged();
}
