// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControllerCommands.h"

#include "Household.h"

#include <QStringList>

namespace SonosSim {

namespace {

// Turns one line of text into a change of the household. The second word picks the speaker, the
// first word picks the branch, and a branch checks its arguments before it writes, so a refused
// line leaves the state as it was. Refusals go through one helper that fills the optional error
// text and yields false. An applied line ends in a single publish to the subscribers.
bool fail(QString *error, const QString &text)
{
    if (error) *error = text;
    return false;
}

} // namespace

bool applyControllerCommand(Household &household, const QString &line, QString *error)
{
    // Runs of blanks and tabs fold into one separator, so "  volume   ID  30 " still gives three
    // words.
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2) return fail(error, QStringLiteral("expected a command and a speaker id"));
    const QString &verb = words[0];
    Speaker *s = household.speaker(words[1]);
    if (!s) return fail(error, QStringLiteral("no speaker %1").arg(words[1]));
    // Playback belongs to the group's coordinator, so play, pause and next sent to a member act
    // there, while volume and the like stay with the named speaker.
    Speaker *coordinator = household.speaker(household.coordinatorOf(s->id));
    // Gives a value only for exactly three words with a whole number in range; "volume ID 101"
    // yields nullopt.
    const auto number = [&](int low, int high) -> std::optional<int> {
        bool ok = false;
        const int n = words.size() == 3 ? words[2].toInt(&ok) : 0;
        if (!ok || n < low || n > high) return std::nullopt;
        return n;
    };

    if (verb == u"volume" || verb == u"mute" || verb == u"nightsound" || verb == u"speech") {
        const auto n = verb == u"volume" ? number(0, 100) : number(0, 1);
        if (!n) return fail(error, QStringLiteral("%1 needs a value").arg(verb));
        if (verb == u"volume") s->volume = *n;
        if (verb == u"mute") s->muted = *n == 1;
        if (verb == u"nightsound") s->nightMode = *n;
        if (verb == u"speech") s->dialogLevel = *n;
    } else if (verb == u"play" || verb == u"pause") {
        if (!coordinator || !coordinator->currentTrack()) return fail(error, QStringLiteral("nothing to play"));
        coordinator->transportState = verb == u"play" ? u"PLAYING"_qs : u"PAUSED_PLAYBACK"_qs;
    } else if (verb == u"next") {
        if (!coordinator || !coordinator->playsQueue() || coordinator->queue.size() < 2)
            return fail(error, QStringLiteral("no next track"));
        coordinator->queueIndex = (coordinator->queueIndex + 1) % static_cast<int>(coordinator->queue.size());
    } else if (verb == u"join") {
        if (words.size() != 3 || !household.join(s->id, words[2]))
            return fail(error, QStringLiteral("cannot join %1 to %2").arg(s->id, words.value(2)));
    } else if (verb == u"ungroup") {
        household.ungroup(s->id);
    } else {
        return fail(error, QStringLiteral("unknown command %1").arg(verb));
    }
    household.publishChanges();
    return true;
}

} // namespace SonosSim
