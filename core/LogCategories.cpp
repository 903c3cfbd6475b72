// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogCategories.h"

// The QtWarningMsg threshold keeps debug and info messages off until logging rules enable them.
Q_LOGGING_CATEGORY(lcClient, "halvane.client", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "halvane.discovery", QtWarningMsg)
Q_LOGGING_CATEGORY(lcEvents, "halvane.events", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNotify, "halvane.notify", QtWarningMsg)
