// What the core asks of the desktop: hand a document or an address to the user's own programs.
// The window installs the real one; tests install a recorder.
#pragma once

#include <QUrl>

namespace velmorix {

class Desktop {
public:
    virtual ~Desktop() = default;
    // Open a local document or a web address with the program the desktop has for it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The desktop in use; one that opens nothing until the application installs its own.
Desktop &desktop();
// Install d (not owned); nullptr restores the one that opens nothing.
void setDesktop(Desktop *d);

} // namespace velmorix
