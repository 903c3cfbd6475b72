// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panel/DragTexts.h"
#include "panel/GroupRowTexts.h"
#include "panel/PanelTexts.h"
#include "panel/UpdateRowTexts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The panel's fixed texts and symbols, for the views that show them.
class PanelLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString headerTitle MEMBER m_headerTitle CONSTANT)
    Q_PROPERTY(QString refreshTitle MEMBER m_refreshTitle CONSTANT)
    Q_PROPERTY(QString quitTitle MEMBER m_quitTitle CONSTANT)
    Q_PROPERTY(QString quitShortcutText MEMBER m_quitShortcutText CONSTANT)
    Q_PROPERTY(QString otherRoomsTitle MEMBER m_otherRoomsTitle CONSTANT)
    Q_PROPERTY(QString loadingText MEMBER m_loadingText CONSTANT)
    Q_PROPERTY(QString emptyStateDetail MEMBER m_emptyStateDetail CONSTANT)
    Q_PROPERTY(QString installText MEMBER m_installText CONSTANT)
    Q_PROPERTY(QString nextTrackTooltip MEMBER m_nextTrackTooltip CONSTANT)
    Q_PROPERTY(QString bondedSubText MEMBER m_bondedSubText CONSTANT)
    Q_PROPERTY(QString notRespondingText MEMBER m_notRespondingText CONSTANT)
    Q_PROPERTY(QString ungroupZoneSymbol MEMBER m_ungroupZoneSymbol CONSTANT)

public:
    // The member initialisers below read each text once, when the object is made. The properties
    // are CONSTANT, so QML never re-reads them: a text that must change while the panel lives
    // belongs in a property with a notify signal, as in PanelPresenter.
    explicit PanelLabels(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private:
    // Each property names its member through MEMBER, so a new text needs both a Q_PROPERTY line
    // and an initialised member here.
    QString m_headerTitle = PanelTexts::headerTitle();
    QString m_refreshTitle = PanelTexts::refreshTitle();
    QString m_quitTitle = PanelTexts::quitTitle();
    QString m_quitShortcutText = PanelTexts::quitShortcutText();
    QString m_otherRoomsTitle = PanelTexts::otherRoomsTitle();
    QString m_loadingText = PanelTexts::loadingText();
    // Called without the refused flag that PanelPresenter passes, so this is one fixed text.
    // PanelPresenter's property of the same name follows the store instead.
    QString m_emptyStateDetail = PanelTexts::emptyStateDetail();
    QString m_installText = UpdateRowTexts::installText();
    QString m_nextTrackTooltip = GroupRowTexts::nextTrackTooltip();
    QString m_bondedSubText = GroupRowTexts::bondedSubText();
    QString m_notRespondingText = GroupRowTexts::notRespondingText();
    QString m_ungroupZoneSymbol = DragTexts::ungroupZoneSymbol();
};
