// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("updater/AppUpdater.h")
class AppUpdater;

// The footer's update row for QML: title, trailing text, tooltip and whether it can be
// pressed, following the updater's state.
class UpdateRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AppUpdater *updater READ updater WRITE setUpdater NOTIFY updaterChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowChanged)
    // Empty when the row has none.
    Q_PROPERTY(QString trailing READ trailing NOTIFY rowChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY rowChanged)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY rowChanged)
    // An available release: the dot, "Update to v…" and an accent "Install".
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY rowChanged)

public:
    explicit UpdateRowPresenter(QObject *parent = nullptr);

    AppUpdater *updater() const { return m_updater; }
    void setUpdater(AppUpdater *updater);

    QString title() const { return m_title; }
    QString trailing() const { return m_trailing; }
    QString tooltip() const { return m_tooltip; }
    bool isEnabled() const { return m_enabled; }
    bool isAvailable() const { return m_isAvailable; }

Q_SIGNALS:
    void updaterChanged();
    void rowChanged();

private:
    void recompute();

    QPointer<AppUpdater> m_updater;
    QString m_title;
    QString m_trailing;
    QString m_tooltip;
    bool m_enabled = false;
    bool m_isAvailable = false;
};
