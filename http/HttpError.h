// Why an exchange gave no answer: a kind the code decides on, and the detail a log line shows.
// Nothing below the line that reports it words a failure.
#pragma once

#include <QString>

namespace velmorix {

enum class HttpErrorKind {
    None,
    // The connection.
    ConnectionRefused,
    ProxyRefused,
    ProxyNotFound,
    HostNotFound,
    ClosedEarly,    // the connection closed before the answer was complete
    TlsFailed,      // detail: the first certificate or handshake error
    TlsUnavailable, // no TLS library here
    Socket,         // detail: the socket's own text
    // The answer's framing.
    NotHttp,
    HeadTooLong,
    TooManyFields,
    SwitchedProtocol,
    BadLength,
    MalformedChunks,
    UnknownTransferCoding, // detail: the codings, printable
    // The content coding.
    UnknownCoding,   // detail: the coding's name, printable
    CorruptCoding,   // detail: zlib's text
    Bomb,            // detail: the cap in MiB
    CodingBreaksOff, // detail: the coding's name
    OutOfMemory,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::None;
    QString detail;

    explicit operator bool() const { return kind != HttpErrorKind::None; }
};

// The one wording of a failure, as the loader's error page and the login's line give it.
QString httpErrorText(const HttpError &error);

} // namespace velmorix
