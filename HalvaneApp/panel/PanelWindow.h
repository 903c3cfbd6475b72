// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "look/DesignTokens.h"
#include "panel/PanelSurface.h"

#include <QPointer>
#include <QQuickView>

class AppUpdater;
class PanelPresenter;
class SoftShadow;
class SonosStore;

// The frameless popup window that shows the panel (PopoverView) for one store and updater,
// with the panel's presenter, which it owns (the list cap is set there).
// Like a menu it closes on Escape and, being a Qt::Popup, on a click outside, and it opens
// with no control focused: the first Tab (Shift+Tab) goes to the first (last) one. Its width is
// the panel's 320 points; its height follows the panel's measured height unless the owner
// sizes it itself (setFollowsPanelHeight(false)). Qt Quick draws it in software on X11 and
// offscreen, with its default renderer on Wayland, unless QT_QUICK_BACKEND or QSG_RHI_BACKEND
// says otherwise (the first window decides for all).
// Its surface (PanelSurface) is opaque unless the owner chooses otherwise; a translucent one
// draws the panel with rounded corners and a shadow in a margin around it, so the window is
// larger than the panel: the panel* functions below place and measure the panel itself.
class PanelWindow : public QQuickView {
    Q_OBJECT

public:
    PanelWindow(SonosStore *store, AppUpdater *updater, qreal maxListHeight = DesignTokens::listHeightCap,
        QWindow *parent = nullptr);
    ~PanelWindow() override;

    // The PopoverView, or none when it failed to load (errors() says why).
    QQuickItem *panel() const;
    // The panel's measured height (fractional).
    qreal panelHeight() const;
    // The part of that height that is not the room list: header, separators and footer.
    qreal chromeHeight() const;
    DesignTokens *tokens() const;
    PanelPresenter *presenter() const { return m_presenter; }

    // Lays the panel out now. Qt Quick lays out while it draws, so a window that is not on
    // screen yet reports its final height only after this.
    void settle();

    bool followsPanelHeight() const { return m_followsPanelHeight; }
    void setFollowsPanelHeight(bool follows);

    const PanelSurface::Choice &surface() const { return m_surface; }
    // Takes effect at once; the owner calls it before it shows the window.
    void setSurface(const PanelSurface::Choice &surface);
    // The panel's rectangle in window coordinates: the window less the shadow margins.
    QRect panelRect() const;
    // The panel's rectangle on the screen.
    QRect panelGeometry() const;
    void setPanelGeometry(const QRect &rect);
    void resizePanel(const QSize &size);
    void setPanelPosition(const QPoint &position);

Q_SIGNALS:
    // Every change of the panel's measured height, fractional as measured.
    void panelHeightChanged(qreal height);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyPanelHeight();
    void makeEveryRowForTheKeyboard();
    void clearFocus();
    void layOutPanel();
    void paintSurface();

    PanelPresenter *m_presenter;
    QPointer<DesignTokens> m_tokens;
    bool m_followsPanelHeight = true;
    PanelSurface::Choice m_surface;
    // The menu shadows, behind the panel; shown on a translucent surface only.
    QList<SoftShadow *> m_shadows;
};
