// Any bytes as a loaded page, under any content type: parsing must neither crash nor leak.
#include "page/PageParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the content type, so the charset and sniffing paths are all reached.
    static const QByteArray types[] = {QByteArrayLiteral("text/html; charset=utf-8"),
                                       QByteArrayLiteral("text/html; charset=windows-1251"),
                                       QByteArrayLiteral("text/html"),
                                       QByteArrayLiteral("text/plain; charset=koi8-r"),
                                       QByteArrayLiteral("text/html; charset=x-no-such-charset"),
                                       QByteArray(),
                                       QByteArrayLiteral("image/png")};
    if (size == 0)
        return 0;
    const QByteArray &type = types[data[0] % std::size(types)];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The top bit of the first byte asks for the entry too, as the journal-aware run does.
    const velmorix::ParseOptions options{(data[0] & 0x80) != 0};
    const velmorix::HtmlDocument doc =
        velmorix::parsePage(bytes, type, QUrl(QStringLiteral("http://journal.example/2005/01/")), options);
    for (const velmorix::HtmlLink &link : doc.links)
        (void)link.href.size();
    if (doc.entry)
        (void)(doc.entry->text.size() + doc.entry->comments().size());
    return 0;
}
