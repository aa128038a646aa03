// The proxies of the user's environment (http_proxy, https_proxy, no_proxy), as command-line tools
// honour them.
#pragma once

namespace velmorix {

// Makes every network access of the process follow the system's proxy configuration.
void useSystemProxies();

} // namespace velmorix
