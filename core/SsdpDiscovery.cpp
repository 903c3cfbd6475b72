#include "SsdpDiscovery.h"

// Placeholder until the search is built: finds nothing.
namespace SsdpDiscovery {

QByteArray searchMessage()
{
    return {};
}

QStringList locationHosts(const QByteArray &)
{
    return {};
}

QCoro::Task<QStringList> discover(std::chrono::milliseconds)
{
    co_return QStringList{};
}

} // namespace SsdpDiscovery
