// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserSettings.h"

#include "HomeFiles.h"

#include <QStandardPaths>

namespace UserSettings {

// Reads and writes a few persistent values, with each getter and setter opening its own QSettings
// through store(), so the file check comes before every access.
QSettings store()
{
    // Where QSettings keeps it; checked before QSettings opens it, which it does at once.
    HomeFiles::clearForRegularFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Halvane/Halvane.conf"));
    return QSettings(QStringLiteral("Halvane"), QStringLiteral("Halvane"));
}

QStringList lastKnownSpeakerIPs()
{
    const QVariant stored = store().value(lastKnownSpeakerIPsKey);
    if (stored.typeId() == QMetaType::QStringList) return stored.toStringList();
    // A list saved with one entry can come back from the file as a plain string, so it is wrapped
    // into a list again.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) return { stored.toString() };
    return {};
}

void setLastKnownSpeakerIPs(const QStringList &ips)
{
    QSettings settings = store();
    settings.setValue(lastKnownSpeakerIPsKey, ips);
    settings.sync();
}

QDateTime lastUpdateCheckDate()
{
    return store().value(lastUpdateCheckDateKey).toDateTime();
}

void setLastUpdateCheckDate(const QDateTime &date)
{
    store().setValue(lastUpdateCheckDateKey, date);
}

QString updateFeedHost()
{
    return store().value(updateFeedHostKey).toString();
}

quint16 eventPort()
{
    bool ok = false;
    const int port = store().value(eventPortKey).toInt(&ok);
    // A missing key or non-numeric text gives 0, as does 70000, which the cast alone would wrap to
    // 4464.
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : 0;
}

} // namespace UserSettings
