/*
 * Forwards each text or symbol request to the namespace or class that owns the wording: PanelTexts
 * for the panel's general texts, GroupRowTexts for the rows, UpdateRowTexts for the install text
 * and DragTexts for the ungroup symbol. Nothing is stored or altered on the way, so a wording is
 * changed at its source.
 */
#include "panel/PanelLabels.h"

#include "panel/DragTexts.h"
#include "panel/GroupRowTexts.h"
#include "panel/PanelTexts.h"
#include "panel/UpdateRowTexts.h"

PanelLabels::PanelLabels(QObject *parent)
    : QObject(parent)
{
}

QString PanelLabels::headerTitle()
{
    return PanelTexts::headerTitle();
}
QString PanelLabels::refreshTitle()
{
    return PanelTexts::refreshTitle();
}
QString PanelLabels::quitTitle()
{
    return PanelTexts::quitTitle();
}
QString PanelLabels::quitShortcutText()
{
    return PanelTexts::quitShortcutText();
}
QString PanelLabels::otherRoomsTitle()
{
    return PanelTexts::otherRoomsTitle();
}
QString PanelLabels::loadingText()
{
    return PanelTexts::loadingText();
}
QString PanelLabels::emptyStateDetail()
{
    return PanelTexts::emptyStateDetail();
}
QString PanelLabels::installText()
{
    return UpdateRowTexts::installText();
}
QString PanelLabels::nextTrackTooltip()
{
    return GroupRowTexts::nextTrackTooltip();
}
QString PanelLabels::bondedSubText()
{
    return GroupRowTexts::bondedSubText();
}
QString PanelLabels::ungroupZoneSymbol()
{
    return DragTexts::ungroupZoneSymbol();
}
