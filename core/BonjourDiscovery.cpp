#include "BonjourDiscovery.h"

// Placeholder until the browse is built: finds nothing.
namespace BonjourDiscovery {

QCoro::Task<QStringList> discover(std::chrono::milliseconds)
{
    co_return QStringList{};
}

} // namespace BonjourDiscovery
