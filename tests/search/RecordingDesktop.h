// A desktop that opens nothing and remembers what it was asked to open.
#pragma once

#include "browser/Desktop.h"

#include <QList>

namespace velmorix::test {

class RecordingDesktop : public Desktop {
public:
    RecordingDesktop() { setDesktop(this); }
    ~RecordingDesktop() override { setDesktop(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

} // namespace velmorix::test
