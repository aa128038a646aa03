// Cases, collapsing and the recorded expectations of the differential comparison with a browser.
#include "tests/page/Differential.h"

#include "core/Ascii.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace velmorix::test {

namespace {

QByteArray readAll(const QString &path, bool *ok = nullptr)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

// Tabs, line ends and backslashes escaped, so a text stays on one line of the file.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else
            out += c;
    }
    return out;
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

QByteArray withByteEscapes(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && asciiHexValue(text[i + 2]) >= 0 &&
            asciiHexValue(text[i + 3]) >= 0) {
            out += char(asciiHexValue(text[i + 2]) * 16 + asciiHexValue(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

QString differentialDataDir()
{
    return QStringLiteral(VELMORIX_DIFF_DATA);
}

QList<DiffCase> corpusCases(QStringList *missing)
{
    QList<DiffCase> cases;
    const QByteArray list = readAll(differentialDataDir() + QStringLiteral("/corpus.txt"));
    for (const QByteArray &line : list.split('\n')) {
        const QString path = QString::fromUtf8(line.trimmed());
        if (path.isEmpty() || path.startsWith(u'#'))
            continue;
        bool ok = false;
        const QByteArray bytes = readAll(path, &ok);
        if (!ok) {
            if (missing)
                missing->append(path);
            continue;
        }
        // Served as a web server would serve a documentation page: HTML with no charset named.
        cases.append(DiffCase{QStringLiteral("corpus:") + path, bytes, QByteArrayLiteral("text/html"),
                              QStringLiteral("http://pages.test") + path, false});
    }
    return cases;
}

namespace {

QList<DiffCase> casesOfFile(const QString &path, const QString &prefix, const QString &host)
{
    QList<DiffCase> cases;
    const QByteArray file = readAll(path);
    DiffCase *current = nullptr;
    QByteArray body;
    auto finish = [&] {
        if (!current)
            return;
        while (body.endsWith('\n'))
            body.chop(1);
        current->bytes = withByteEscapes(body);
        body.clear();
    };
    for (const QByteArray &line : file.split('\n')) {
        if (line.startsWith("## ")) {
            finish();
            const QByteArray header = line.mid(3);
            const qsizetype bar = header.indexOf('|');
            const QString name = QString::fromUtf8((bar < 0 ? header : header.left(bar)).trimmed());
            const QByteArray type =
                bar < 0 ? QByteArrayLiteral("text/html; charset=utf-8") : header.mid(bar + 1).trimmed();
            cases.append(DiffCase{
                prefix + name, {}, type, host + QString::fromLatin1(QUrl::toPercentEncoding(name)), true});
            current = &cases.last();
        } else if (current) {
            body += line;
            body += '\n';
        }
    }
    finish();
    return cases;
}

} // namespace

QList<DiffCase> writtenCases()
{
    return casesOfFile(differentialDataDir() + QStringLiteral("/cases.html"), QStringLiteral("case:"),
                       QStringLiteral("http://cases.test/"));
}

QList<DiffCase> ruleCases()
{
    return casesOfFile(differentialDataDir() + QStringLiteral("/innertext-rules.html"),
                       QStringLiteral("rule:"), QStringLiteral("http://rules.test/"));
}

namespace {

// The data of each test of a tree-construction file: what follows "#data" up to "#errors", less
// the line end before it; fragment tests and those for a parser without scripts left out.
QList<DiffCase> treeConstructionCases(const QString &path, const QString &fileName)
{
    QList<DiffCase> cases;
    const QByteArray file = readAll(path);
    const QList<QByteArray> lines = file.split('\n');
    int index = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != "#data")
            continue;
        QByteArray data;
        qsizetype j = i + 1;
        for (; j < lines.size() && lines[j] != "#errors"; ++j) {
            if (j > i + 1)
                data += '\n';
            data += lines[j];
        }
        bool skipped = false;
        for (qsizetype k = j; k < lines.size() && lines[k] != "#data"; ++k)
            skipped = skipped || lines[k] == "#document-fragment" || lines[k] == "#script-off";
        ++index;
        i = j;
        if (skipped)
            continue;
        const QString id = QStringLiteral("tree:%1#%2").arg(fileName).arg(index);
        cases.append(DiffCase{id, data, QByteArrayLiteral("text/html; charset=utf-8"),
                              QStringLiteral("http://tree.test/%1/%2").arg(fileName).arg(index), false});
    }
    return cases;
}

} // namespace

QList<DiffCase> outsideCases(const QString &dir)
{
    QList<DiffCase> cases;
    const QString wpt = dir + QStringLiteral("/wpt-innertext.html");
    if (QFileInfo::exists(wpt)) {
        cases += casesOfFile(wpt, QStringLiteral("wpt:"), QStringLiteral("http://wpt.test/"));
        for (DiffCase &c : cases)
            c.textKept = false;
    }
    const QDir tree(dir + QStringLiteral("/tree-construction"));
    for (const QString &name : tree.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name))
        cases += treeConstructionCases(tree.filePath(name), name);
    const QDir news(dir + QStringLiteral("/news"));
    for (const QString &name : news.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        // Served with the charset given, as their sites served them: the pages were saved as UTF-8.
        const QByteArray bytes = readAll(news.filePath(name));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        cases.append(DiffCase{QStringLiteral("news:") + name, bytes,
                              utf8.hasError() ? QByteArrayLiteral("text/html")
                                              : QByteArrayLiteral("text/html; charset=utf-8"),
                              QStringLiteral("http://news.test/") + name, false});
    }
    return cases;
}

QString collapsedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f') {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

QString joinedLinks(const QStringList &hrefs)
{
    return hrefs.join(u'\n');
}

QByteArray hashOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16);
}

QMap<QString, Expectation> readExpectations(const QString &path)
{
    QMap<QString, Expectation> expectations;
    const QString file = QString::fromUtf8(readAll(path));
    for (const QString &line : file.split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() < 3 || line.startsWith(u'#'))
            continue;
        Expectation e;
        e.bytesHash = fields[1].toLatin1();
        e.textHash = fields[2].toLatin1();
        if (fields.size() > 3)
            e.linksHash = fields[3].toLatin1();
        if (fields.size() > 5) {
            e.text = unescaped(fields[4]);
            e.links = unescaped(fields[5]);
        }
        expectations.insert(unescaped(fields[0]), e);
    }
    return expectations;
}

bool writeExpectations(const QString &path, const QMap<QString, Expectation> &expectations)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(
        "# Recorded by tests/page/record-chromium.sh: case, page hash, text hash, links hash, text, links\n");
    for (auto it = expectations.cbegin(); it != expectations.cend(); ++it) {
        QString line = escaped(it.key()) + u'\t' + QString::fromLatin1(it->bytesHash) + u'\t' +
                       QString::fromLatin1(it->textHash) + u'\t' + QString::fromLatin1(it->linksHash);
        if (!it->text.isNull())
            line += u'\t' + escaped(it->text) + u'\t' + escaped(it->links);
        file.write(line.toUtf8() + '\n');
    }
    return file.flush();
}

QMap<QString, QString> readKnownDifferences(const QString &path)
{
    QMap<QString, QString> known;
    const QString file = QString::fromUtf8(readAll(path));
    for (const QString &line : file.split(u'\n')) {
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        known.insert(tab < 0 ? line : line.left(tab), tab < 0 ? QString() : line.mid(tab + 1));
    }
    return known;
}

} // namespace velmorix::test
