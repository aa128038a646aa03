// The desktop's own programs for documents and web addresses, installed by main() in both modes.
#pragma once

#include "core/Desktop.h"

namespace velmorix {

class DesktopOpener final : public Desktop {
public:
    // Local files and http/https addresses only: nothing that the desktop would run as a command.
    bool openUrl(const QUrl &url) override;
};

} // namespace velmorix
