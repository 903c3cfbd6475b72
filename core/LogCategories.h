// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The core library's logging categories. Warnings are on by default and go to standard
// error, where the journal collects them; QT_LOGGING_RULES="halvane.*.debug=true" shows more.
Q_DECLARE_LOGGING_CATEGORY(lcClient) // "halvane.client": requests to speakers
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery) // "halvane.discovery": cache, SSDP and mDNS stages
// "halvane.events": subscriptions (subscribe, grant, first event, renewal, refusal) and
// whether events reach this computer
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
Q_DECLARE_LOGGING_CATEGORY(lcNotify) // "halvane.notify": what the event receiver accepts and refuses
