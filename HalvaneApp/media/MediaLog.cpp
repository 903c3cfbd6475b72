// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/MediaLog.h"

// Defines the category with warnings shown by default; debug messages must be enabled.
Q_LOGGING_CATEGORY(lcMedia, "halvane.media", QtWarningMsg)
