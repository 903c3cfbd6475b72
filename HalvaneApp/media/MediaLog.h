// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// "halvane.media": the desktop's media controls (MPRIS) and cover art.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
