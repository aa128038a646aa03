// Settings read from the environment: addresses, time-outs and how the program names itself.
#pragma once

#include <QString>

class QLocale;

namespace velmorix {

// Journal service address without a trailing slash (VELMORIX_SERVICE when it passes
// checkedServiceAddress, else the public service).
QString serviceAddress();
// A service address as typed (--service, VELMORIX_SERVICE): http or https, a host, no query or
// fragment, no trailing slash. A user name and password in it are dropped: they would be shown in
// the log and the report. Empty, with the reason in *strWhy, when it cannot be used.
QString checkedServiceAddress(const QString &strTyped, QString *strWhy = nullptr);
// Address of the help page (VELMORIX_HELP_URL, default the page shipped with the program in the
// user's language: Russian or English).
QString helpUrl();
// The same for the given locale.
QString helpUrl(const QLocale &locale);
// Load time-out of one page in milliseconds (VELMORIX_LOAD_TIMEOUT_S, default 60 s).
int loadTimeoutMs();
// The page cache's size limit in bytes (VELMORIX_CACHE_MIB, whole MiB from 16 to 1,048,576;
// default 512 MiB).
qint64 pageCacheLimitBytes();
// The project's own address on the web.
inline constexpr const char *kProjectAddress = "https://github.com/velmorix/velmorix";
// "velmorix/<version> (+<help address>)", with "; <contact>" when VELMORIX_CONTACT is set; the
// project's address stands for a help page that is not on the web.
QString userAgent();
// The program's version text.
QString programVersion();

} // namespace velmorix
