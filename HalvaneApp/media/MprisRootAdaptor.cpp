// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisRootAdaptor.h"

#include "MprisService.h"

// Passes the desktop's Raise and Quit calls to the owning service, which runs its callbacks.
MprisRootAdaptor::MprisRootAdaptor(MprisService *service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

void MprisRootAdaptor::Raise()
{
    m_service->raise();
}

void MprisRootAdaptor::Quit()
{
    m_service->quit();
}
