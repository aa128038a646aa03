// The wording of the transport's failures.
#include "http/HttpError.h"

#include "http/ContentDecoder.h"
#include "http/HttpResponseReader.h"

namespace velmorix {

namespace {

// Puts the reason for each content-coding failure into one shared sentence, so callers pass a
// phrase that reads well in parentheses. A CodingBreaksOff with detail "gzip" becomes "the body
// could not be decoded (the gzip stream breaks off)".
QString undecodable(const QString &strWhy)
{
    return QStringLiteral("the body could not be decoded (%1)").arg(strWhy);
}

} // namespace

// Turns a kind and its detail into a phrase without a final stop, ready to be set into a longer
// line. None gives an empty string.
QString httpErrorText(const HttpError &error)
{
    switch (error.kind) {
    case HttpErrorKind::None:
        return {};
    case HttpErrorKind::ConnectionRefused:
        return QStringLiteral("connection refused");
    case HttpErrorKind::ProxyRefused:
        return QStringLiteral("connection refused by the proxy");
    case HttpErrorKind::ProxyNotFound:
        return QStringLiteral("proxy not found");
    case HttpErrorKind::HostNotFound:
        return QStringLiteral("host not found");
    case HttpErrorKind::ClosedEarly:
        return QStringLiteral("the connection was closed before the answer was complete");
    case HttpErrorKind::TlsFailed:
        return QStringLiteral("the secure connection failed: ") + error.detail;
    case HttpErrorKind::TlsUnavailable:
        return QStringLiteral("secure connections are not available here");
    case HttpErrorKind::Socket:
        // The socket's text is passed on unchanged, so an empty detail gives an empty text here,
        // just as None does.
        return error.detail;
    case HttpErrorKind::NotHttp:
        return QStringLiteral("the answer is not HTTP");
    case HttpErrorKind::HeadTooLong:
        // The limit is named from the constant the reader enforces, so the text follows a change
        // of it: 256 * 1024 / 1024 gives 256. The division drops any part of a KiB.
        return QStringLiteral("the answer's header is longer than %1 KiB").arg(kMaxHeadBytes / 1024);
    case HttpErrorKind::TooManyFields:
        return QStringLiteral("the answer's header has more than %1 fields").arg(kMaxHeaderFields);
    case HttpErrorKind::SwitchedProtocol:
        return QStringLiteral("the server switched to another protocol");
    case HttpErrorKind::BadLength:
        return QStringLiteral("the answer's length is not valid");
    case HttpErrorKind::MalformedChunks:
        return QStringLiteral("the answer's chunked body is malformed");
    case HttpErrorKind::UnknownTransferCoding:
        return QStringLiteral("the answer's transfer coding \"%1\" is not one the loader reads")
            .arg(error.detail);
    case HttpErrorKind::UnknownCoding:
        return undecodable(
            QStringLiteral("content coding \"%1\", which the loader does not read").arg(error.detail));
    case HttpErrorKind::CorruptCoding:
        return undecodable(error.detail);
    case HttpErrorKind::Bomb:
        // The order of the two calls matters: the first fills %1 with the expansion limit, the
        // second fills %2 with the detail, which already holds the cap in MiB as text.
        return undecodable(
            QStringLiteral("it expands more than %1-fold, past %2 MiB").arg(kMaxExpansion).arg(error.detail));
    case HttpErrorKind::CodingBreaksOff:
        return undecodable(QStringLiteral("the %1 stream breaks off").arg(error.detail));
    case HttpErrorKind::OutOfMemory:
        return undecodable(QStringLiteral("out of memory"));
    }
    // Reached only by a value that is none of the enumerators, since every case above returns.
    return {};
}

} // namespace velmorix
