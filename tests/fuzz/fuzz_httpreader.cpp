// Any bytes as a server's answer, read by the response reader and decoded as the client decodes it:
// no crash, nothing read past the bounds, and the same outcome however the bytes are cut up. The
// first byte chooses where the second feed begins.
#include "http/ContentDecoder.h"
#include "http/HttpResponseReader.h"

#include <cstddef>
#include <cstdint>

namespace {

using velmorix::HttpResponseReader;

struct Outcome {
    HttpResponseReader::State state;
    QByteArray body;
    int status;
    qsizetype used;
};

Outcome read(QByteArrayView data, qsizetype cut, bool closed)
{
    HttpResponseReader reader;
    Outcome o{HttpResponseReader::State::Head, {}, 0, 0};
    for (QByteArrayView piece : {data.first(cut), data.sliced(cut)}) {
        if (reader.state() == HttpResponseReader::State::Done ||
            reader.state() == HttpResponseReader::State::Failed)
            break;
        const qsizetype used = reader.feed(piece, o.body);
        if (used < 0 || used > piece.size())
            __builtin_trap();
        o.used += used;
    }
    if (closed && reader.state() == HttpResponseReader::State::Body)
        reader.finishInput();
    o.state = reader.state();
    if (o.state == HttpResponseReader::State::Failed && velmorix::httpErrorText(reader.error()).isEmpty())
        __builtin_trap();
    if (o.state != HttpResponseReader::State::Head)
        o.status = reader.head().status;
    if (o.state == HttpResponseReader::State::Body || o.state == HttpResponseReader::State::Done) {
        const HttpResponseReader::State s = o.state;
        if (reader.head().fields.size() > velmorix::kMaxHeaderFields)
            __builtin_trap();
        // The body as the client takes it: every Content-Encoding field, a small cap.
        constexpr qint64 cap = 64 * 1024;
        velmorix::ContentDecoder decoder(reader.head().values("Content-Encoding").join(", "), cap);
        QByteArray page;
        if (decoder.write(o.body, page) && s == HttpResponseReader::State::Done)
            decoder.finish();
        if (page.size() > cap || (decoder.failed() && velmorix::httpErrorText(decoder.error()).isEmpty()))
            __builtin_trap();
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView answer(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype cut = answer.isEmpty() ? 0 : qsizetype(data[0]) * answer.size() / 256;
    const bool closed = (data[0] & 1) != 0;
    const Outcome whole = read(answer, answer.size(), closed);
    const Outcome pieces = read(answer, cut, closed);
    if (whole.state != pieces.state || whole.body != pieces.body || whole.status != pieces.status)
        __builtin_trap();
    // What an answer leaves unread is only ever what follows its end.
    if (whole.state != HttpResponseReader::State::Done && whole.state != HttpResponseReader::State::Failed &&
        whole.used != answer.size())
        __builtin_trap();
    return 0;
}
