// A page's body with its content coding (gzip, deflate) taken off as it arrives, into a buffer
// that never grows past the page cap. A body that does not decode, or that expands like a
// compression bomb, fails instead of passing its raw bytes on as the page.
#pragma once

#include "http/HttpError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace velmorix {

// A coded body that fills the page cap at more than this many times the bytes it came from is
// taken for a compression bomb. Pages of text compress some ten times.
inline constexpr int kMaxExpansion = 100;

class ContentDecoder {
public:
    // contentEncoding: the answer's Content-Encoding field (empty or "identity" for none).
    ContentDecoder(QByteArrayView contentEncoding, qint64 cap);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    // Decodes data onto page, which never grows past the cap. False when the body cannot be decoded.
    bool write(QByteArrayView data, QByteArray &page);
    // The body has ended. False when its coded stream broke off.
    bool finish();
    // The page holds the cap: nothing more is wanted.
    bool full() const { return m_full; }
    bool failed() const { return bool(m_error); }
    // Why the body could not be decoded.
    const HttpError &error() const { return m_error; }

private:
    struct Stream;
    bool start(QByteArrayView data);
    bool fail(HttpErrorKind kind, const QString &strDetail = {});

    enum class Coding { Identity, Gzip, Deflate, Unknown };
    Coding m_coding = Coding::Identity;
    QByteArray m_codingName;
    qint64 m_cap;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_start; // the first bytes of a deflate body, until its kind is known
    bool m_ended = false;
    bool m_full = false;
    HttpError m_error;
};

} // namespace velmorix
