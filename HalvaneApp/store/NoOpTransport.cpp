// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/NoOpTransport.h"

// Finishes each call at once and keeps no state: the household is an empty list, both volume
// queries give 0, and the remaining commands return a default-constructed result.
QCoro::Task<Result<QList<SonosGroup>>> NoOpTransport::fetchGroups()
{
    co_return QList<SonosGroup>();
}

QCoro::Task<Result<void>> NoOpTransport::setVolume(QString, int)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::setMute(QString, bool)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::joinGroup(QString, QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::ungroup(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::play(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::pause(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::nextTrack(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::setNightSound(QString, bool)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::setSpeechEnhancement(QString, bool)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::previousTrack(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> NoOpTransport::stop(QString)
{
    co_return {};
}

QCoro::Task<Result<int>> NoOpTransport::groupVolume(QString)
{
    // The same value SonosStore::groupVolume() gives for a group it does not know, which fits a
    // household without groups.
    co_return 0;
}

QCoro::Task<Result<void>> NoOpTransport::setGroupVolume(QString, int, bool)
{
    co_return {};
}

QCoro::Task<Result<int>> NoOpTransport::setRelativeGroupVolume(QString, int)
{
    // The adjustment is ignored, so the answer agrees with groupVolume() whatever was asked for.
    co_return 0;
}
