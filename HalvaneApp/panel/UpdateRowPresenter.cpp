// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/UpdateRowPresenter.h"

#include "panel/UpdateRowTexts.h"
#include "updater/AppUpdater.h"

// Keeps a UI row in step with an updater. Both updater signals lead to recompute, which builds a
// fresh row from the updater's current state and compares it with the stored fields. Only a real
// difference is stored and announced, so repeated signals with the same outcome stay silent.
UpdateRowPresenter::UpdateRowPresenter(QObject *parent)
    : QObject(parent)
{
}

void UpdateRowPresenter::setUpdater(AppUpdater *updater)
{
    if (updater == m_updater) return;
    // Drops both connections to the old updater at once, so its later changes cannot trigger
    // recompute.
    if (m_updater) disconnect(m_updater, nullptr, this, nullptr);
    m_updater = updater;
    if (m_updater) connect(m_updater, &AppUpdater::stateChanged, this, &UpdateRowPresenter::recompute);
    if (m_updater) connect(m_updater, &AppUpdater::downloadPercentChanged, this, &UpdateRowPresenter::recompute);
    Q_EMIT updaterChanged();
    recompute();
}

void UpdateRowPresenter::recompute()
{
    // A negative percent becomes nullopt and gives no trailing text; 0 is passed on.
    const UpdateRowTexts::Row row = m_updater
        ? UpdateRowTexts::row(m_updater->state(), m_updater->currentVersionString(),
            m_updater->downloadPercent() >= 0 ? std::optional<int>(m_updater->downloadPercent()) : std::nullopt,
            m_updater->installsInPlace())
        : UpdateRowTexts::Row {};
    const QString trailing = row.trailing.value_or(QString());
    if (row.title == m_title && trailing == m_trailing && row.tooltip == m_tooltip && row.enabled == m_enabled
        && row.isAvailable == m_isAvailable)
        return;
    m_title = row.title;
    m_trailing = trailing;
    m_tooltip = row.tooltip;
    m_enabled = row.enabled;
    m_isAvailable = row.isAvailable;
    Q_EMIT rowChanged();
}
