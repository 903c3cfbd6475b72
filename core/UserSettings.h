// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>

// Every key the program keeps in its user settings (~/.config/Halvane/Halvane.conf), each
// with its type. Nothing reads or writes QSettings except through here.
namespace UserSettings {

// "Halvane.lastKnownSpeakerIPs": a string list.
inline constexpr QLatin1StringView lastKnownSpeakerIPsKey { "Halvane.lastKnownSpeakerIPs" };
// "Halvane.lastUpdateCheckDate": a date-time, of the last feed fetch that got a 2xx answer.
inline constexpr QLatin1StringView lastUpdateCheckDateKey { "Halvane.lastUpdateCheckDate" };
// "Halvane.updateFeedHost": the release feed's origin, set only by hand ("https://api.github.com"
// when unset; plain http only for a loopback host).
inline constexpr QLatin1StringView updateFeedHostKey { "Halvane.updateFeedHost" };
// "Halvane.eventPort": an integer, the port events from the speakers are received on (for a
// firewall rule); 0 or unset: the system chooses.
inline constexpr QLatin1StringView eventPortKey { "Halvane.eventPort" };

// The program's settings store (organisation and application "Halvane"). Tests use it to
// plant values (of the wrong type, or set only by hand) and to clear them.
QSettings store();

// A one-element list reads back as text; anything else that is not a list reads as empty.
QStringList lastKnownSpeakerIPs();
void setLastKnownSpeakerIPs(const QStringList &ips);

QDateTime lastUpdateCheckDate();
void setLastUpdateCheckDate(const QDateTime &date);

// Empty when unset.
QString updateFeedHost();

// 0 when unset or not a port number.
quint16 eventPort();

} // namespace UserSettings
