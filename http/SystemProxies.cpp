// On Linux, Qt's system proxy configuration reads http_proxy, https_proxy and no_proxy.
#include "http/SystemProxies.h"

#include <QNetworkProxyFactory>

#include <mutex>

namespace velmorix {

void useSystemProxies()
{
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

} // namespace velmorix
