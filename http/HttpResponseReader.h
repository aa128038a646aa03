// One HTTP/1.1 answer read off a connection, bytes in as they arrive: its status and header
// fields, then its body with the transfer coding taken off. Interim 1xx answers are passed over.
// Everything before the body is bounded, so a server cannot keep the reader busy or growing there.
#pragma once

#include "http/HttpError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace velmorix {

// What an answer may spend before its body: all its header lines, interim answers' included, and
// the trailer after a chunked body.
inline constexpr qsizetype kMaxHeadBytes = 256 * 1024;
inline constexpr int kMaxHeaderFields = 1000;
// One chunk-size line with its extensions.
inline constexpr qsizetype kMaxChunkLineBytes = 4096;

struct HttpHead {
    int status = 0;
    QByteArray reason;
    bool http10 = false;
    QList<QPair<QByteArray, QByteArray>> fields; // names and values as sent, in order

    // The value of the last field of that name (letter case ignored); empty when there is none.
    QByteArray field(QByteArrayView name) const;
    // Every value of the fields of that name, in order.
    QList<QByteArray> values(QByteArrayView name) const;
};

class HttpResponseReader {
public:
    enum class State { Head, Body, Done, Failed };

    // Reads from data as far as this answer goes, appending the body's bytes to body. Returns how
    // many bytes were used: fewer than data.size() only once the answer has ended or failed.
    qsizetype feed(QByteArrayView data, QByteArray &body);
    // The server closed the connection: that ends a body that runs to the close, and fails any other.
    void finishInput();

    State state() const { return m_state; }
    // Valid from State::Body on.
    const HttpHead &head() const { return m_head; }
    // Why the answer failed; no error unless State::Failed.
    const HttpError &error() const { return m_error; }
    // True once any byte of the answer has arrived.
    bool started() const { return m_started; }
    // The answer ended by its own framing and the connection may carry another request.
    bool reusable() const { return m_state == State::Done && m_keepAlive; }

private:
    enum class Phase { Length, ChunkLine, ChunkData, ChunkEnd, Trailer, ToClose };

    bool takeLine(const char *data, qsizetype n, bool complete);
    bool headLine(QByteArrayView line);
    bool statusLine(QByteArrayView line);
    bool headEnded();
    bool bodyLine(QByteArrayView line);
    void fail(HttpErrorKind kind, const QString &strDetail = {});

    State m_state = State::Head;
    Phase m_phase = Phase::ToClose;
    HttpHead m_head;
    bool m_statusSeen = false;
    bool m_started = false;
    bool m_keepAlive = false;
    qsizetype m_headBytes = 0;
    qint64 m_left = 0; // of the body (Length) or of the chunk (ChunkData)
    QByteArray m_line;
    HttpError m_error;
};

} // namespace velmorix
