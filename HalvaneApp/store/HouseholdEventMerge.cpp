// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/HouseholdEventMerge.h"

#include "GroupingPlanner.h"

namespace HouseholdEventMerge {

namespace {

// Turns one household event into a new list of groups and leaves the caller's list untouched. A
// topology is checked first and handled alone: the groups are rebuilt from the new layout together
// with the volumes and playback already known. Other events edit a copy, with the event's service
// choosing between the rendering and the transport changes. Topology and transport results are
// sorted again, while a rendering change keeps the order.
void applyRendering(const HouseholdEvent &event, QList<SonosGroup> &groups)
{
    for (SonosGroup &group : groups) {
        for (SonosSpeaker &member : group.members) {
            if (member.id != event.speakerID) continue;
            if (event.volume) member.volume = *event.volume;
            if (event.muted) member.isMuted = *event.muted;
        }
        // The equaliser counts only for a coordinator playing its TV input, as in a snapshot.
        if (group.coordinatorID == event.speakerID && group.nowPlaying.isTVInput
            && (event.nightSound || event.speechEnhancement)) {
            // An event may carry just one of the two settings, and the other keeps its shown
            // value. With night sound shown as on, an event that brings only speech enhancement on
            // leaves both on.
            const HomeTheaterAudio current = group.homeTheaterAudio.value_or(HomeTheaterAudio {});
            group.homeTheaterAudio = HomeTheaterAudio { event.nightSound.value_or(current.nightSound),
                event.speechEnhancement.value_or(current.speechEnhancement) };
        }
    }
}

void applyTransport(const HouseholdEvent &event, QList<SonosGroup> &groups)
{
    for (SonosGroup &group : groups) {
        if (group.coordinatorID != event.speakerID) continue;
        if (event.transportState) group.transportState = *event.transportState;
        if (event.nowPlaying) {
            group.nowPlaying = *event.nowPlaying;
            // Equaliser settings are kept only for the TV input, so a change to another source
            // drops them.
            if (!group.nowPlaying.isTVInput) group.homeTheaterAudio.reset();
        }
    }
}

std::optional<QList<SonosGroup>> applyTopology(const QList<TopologyGroup> &topology, const QList<SonosGroup> &groups)
{
    QList<SonosGroup> result;
    for (const TopologyGroup &wanted : topology) {
        const SonosGroup *before = nullptr;
        for (const SonosGroup &g : groups)
            if (g.coordinatorID == wanted.coordinatorID) before = &g;
        // A new coordinator's transport and track are unknown until read.
        if (!before) return std::nullopt;
        QList<SonosSpeaker> members;
        for (const TopologyMember &m : wanted.members) {
            const SonosSpeaker *known = nullptr;
            for (const SonosGroup &g : groups)
                for (const SonosSpeaker &s : g.members)
                    if (s.id == m.uuid) known = &s;
            // One unknown speaker gives up the whole topology, because its volume and mute state
            // cannot be filled in.
            if (!known) return std::nullopt;
            // The topology gives names, addresses and hardware flags; volume and mute come from
            // the speaker as shown before, whichever group it was in.
            members.append(
                SonosSpeaker(m.uuid, m.zoneName, m.ip, known->volume, known->isMuted, m.isHomeTheater, m.hasBondedSub));
        }
        result.append(SonosGroup(wanted.coordinatorID, GroupingPlanner::sortMembers(members, wanted.coordinatorID),
            before->transportState, before->nowPlaying, before->homeTheaterAudio));
    }
    return GroupingPlanner::sortGroups(result);
}

} // namespace

std::optional<QList<SonosGroup>> applying(const HouseholdEvent &event, const QList<SonosGroup> &groups)
{
    if (event.topology) return applyTopology(*event.topology, groups);
    QList<SonosGroup> result = groups;
    if (event.service == EventService::renderingControl) applyRendering(event, result);
    if (event.service == EventService::avTransport) {
        applyTransport(event, result);
        // Playing first: a started or stopped group may move.
        result = GroupingPlanner::sortGroups(result);
    }
    return result;
}

} // namespace HouseholdEventMerge
