// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The panel's shared look: the colour words in a light and a dark palette of our own, and
// the sizes, radii and opacities that several views share. One instance per QML engine; the
// live panel follows the desktop's light or dark preference, the preview renderer sets one.
class DesignTokens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

    Q_PROPERTY(QColor primary READ primary NOTIFY darkChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY darkChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY darkChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY darkChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY darkChanged)
    Q_PROPERTY(QColor white READ white CONSTANT)
    // The menu's own surface, and the window colour the flat preview frames it with.
    Q_PROPERTY(QColor panelBackground READ panelBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY darkChanged)
    // The drag chip's translucent material and its hairline.
    Q_PROPERTY(QColor chipMaterial READ chipMaterial NOTIFY darkChanged)
    Q_PROPERTY(QColor chipBorder READ chipBorder NOTIFY darkChanged)
    // The slider's track and fill: the fill stands at least 3:1 against the panel (half black
    // in the light appearance, white at 80 % in the dark one).
    Q_PROPERTY(QColor sliderTrack READ sliderTrack NOTIFY darkChanged)
    Q_PROPERTY(QColor sliderFill READ sliderFill NOTIFY darkChanged)
    Q_PROPERTY(QColor sliderTrackEdge READ sliderTrackEdge NOTIFY darkChanged)
    Q_PROPERTY(QColor sliderKnob READ sliderKnob NOTIFY darkChanged)
    Q_PROPERTY(QColor sliderKnobBorder READ sliderKnobBorder NOTIFY darkChanged)

    Q_PROPERTY(qreal panelWidth MEMBER panelWidth CONSTANT)
    Q_PROPERTY(qreal contentInset MEMBER contentInset CONSTANT)
    Q_PROPERTY(qreal bodySize MEMBER bodySize CONSTANT)
    Q_PROPERTY(qreal captionSize MEMBER captionSize CONSTANT)
    Q_PROPERTY(qreal statusSize MEMBER statusSize CONSTANT)
    Q_PROPERTY(qreal menuRowHeight MEMBER menuRowHeight CONSTANT)
    Q_PROPERTY(qreal menuRowRadius MEMBER menuRowRadius CONSTANT)
    Q_PROPERTY(qreal targetRadius MEMBER targetRadius CONSTANT)
    Q_PROPERTY(qreal rowPressedOpacity MEMBER rowPressedOpacity CONSTANT)
    Q_PROPERTY(qreal rowHoverOpacity MEMBER rowHoverOpacity CONSTANT)
    Q_PROPERTY(qreal glyphPressedOpacity MEMBER glyphPressedOpacity CONSTANT)
    Q_PROPERTY(qreal glyphHoverOpacity MEMBER glyphHoverOpacity CONSTANT)
    Q_PROPERTY(qreal targetFillOpacity MEMBER targetFillOpacity CONSTANT)
    Q_PROPERTY(qreal targetBorderOpacity MEMBER targetBorderOpacity CONSTANT)
    Q_PROPERTY(qreal draggedRowOpacity MEMBER draggedRowOpacity CONSTANT)
    Q_PROPERTY(qreal focusRingWidth MEMBER focusRingWidth CONSTANT)

public:
    enum class Appearance { System, Light, Dark };
    Q_ENUM(Appearance)

    struct Palette {
        QColor primary, secondary, tertiary, separator, accent;
        QColor panelBackground, windowBackground, chipMaterial, chipBorder;
        QColor sliderTrack, sliderFill, sliderTrackEdge, sliderKnob, sliderKnobBorder;
    };
    static const Palette &palette(bool dark);
    // The desktop's preference: its colour scheme where Qt reports one (6.5 and later),
    // else whether the application palette's window colour is dark.
    static bool systemPrefersDark();
    // The instance that `engine`'s views use; none until a view of the module has loaded.
    static DesignTokens *forEngine(QQmlEngine &engine);

    explicit DesignTokens(QObject *parent = nullptr);

    // The font point size whose text is `pixels` logical pixels high, for sizes that are not
    // whole pixels (font.pixelSize takes integers only).
    Q_INVOKABLE static qreal pointSize(qreal pixels);

    Appearance appearance() const { return m_appearance; }
    void setAppearance(Appearance appearance);
    bool isDark() const { return m_dark; }

    QColor primary() const { return palette(m_dark).primary; }
    QColor secondary() const { return palette(m_dark).secondary; }
    QColor tertiary() const { return palette(m_dark).tertiary; }
    QColor separator() const { return palette(m_dark).separator; }
    QColor accent() const { return palette(m_dark).accent; }
    QColor white() const { return Qt::white; }
    QColor panelBackground() const { return palette(m_dark).panelBackground; }
    QColor windowBackground() const { return palette(m_dark).windowBackground; }
    QColor chipMaterial() const { return palette(m_dark).chipMaterial; }
    QColor chipBorder() const { return palette(m_dark).chipBorder; }
    QColor sliderTrack() const { return palette(m_dark).sliderTrack; }
    QColor sliderFill() const { return palette(m_dark).sliderFill; }
    QColor sliderTrackEdge() const { return palette(m_dark).sliderTrackEdge; }
    QColor sliderKnob() const { return palette(m_dark).sliderKnob; }
    QColor sliderKnobBorder() const { return palette(m_dark).sliderKnobBorder; }

    static constexpr qreal panelWidth = 320;
    // The room list's height cap on a screen with room for it (MenuBarController::listHeightCap).
    static constexpr qreal listHeightCap = 520;
    static constexpr qreal contentInset = 14;
    static constexpr qreal bodySize = 13;
    static constexpr qreal captionSize = 11;
    // The header's status, the drag chip and the update row's "Install".
    static constexpr qreal statusSize = 12;
    static constexpr qreal menuRowHeight = 24;
    static constexpr qreal menuRowRadius = 8;
    static constexpr qreal targetRadius = 10;
    static constexpr qreal rowPressedOpacity = 0.14;
    static constexpr qreal rowHoverOpacity = 0.08;
    static constexpr qreal glyphPressedOpacity = 0.16;
    static constexpr qreal glyphHoverOpacity = 0.09;
    static constexpr qreal targetFillOpacity = 0.16;
    static constexpr qreal targetBorderOpacity = 0.9;
    static constexpr qreal draggedRowOpacity = 0.35;
    // The keyboard's focus mark, drawn in the accent colour.
    static constexpr qreal focusRingWidth = 2;
    // A menu window's corners, and the two soft shadows it casts: a wide one below it and a
    // tight one at its edge (the previews draw them, and the live panel where a compositor
    // blends them).
    static constexpr qreal menuCornerRadius = 10;
    struct ShadowLayer {
        qreal blur, offsetY, lightAlpha, darkAlpha;
    };
    static constexpr ShadowLayer menuShadows[] = { { 28, 10, 0.30, 0.55 }, { 3, 1, 0.18, 0.45 } };

Q_SIGNALS:
    void appearanceChanged();
    void darkChanged();

public Q_SLOTS:
    // Re-reads the desktop's preference; windows call it on QEvent::ApplicationPaletteChange.
    void updateDark();

private:
    Appearance m_appearance = Appearance::System;
    bool m_dark = false;
};
