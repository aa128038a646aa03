// Reading a file the program keeps for itself (a cached page, the settings store) when anything
// may have been put in its place: only a plain file is read, never a FIFO or a device, and the
// open never waits.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix {

enum class PlainFileStatus {
    Read,
    Missing,    // nothing by that name
    NotPlain,   // a FIFO, a device, a folder, or (when links are not followed) a link
    TooLarge,   // more than the most that is read
    Unreadable, // there, but it cannot be opened or read
};

struct PlainFile {
    PlainFileStatus status = PlainFileStatus::Missing;
    QByteArray bytes; // the whole file when Read
};

enum class AtLink { Follow, Refuse };

PlainFile readPlainFile(const QString &strPath, qint64 maxBytes, AtLink atLink);

} // namespace velmorix
