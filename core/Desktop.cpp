// The process-wide desktop hook.
#include "core/Desktop.h"

namespace velmorix {

namespace {
class NoDesktop final : public Desktop {
public:
    bool openUrl(const QUrl &) override { return false; }
};
NoDesktop noDesktop;
Desktop *current = &noDesktop;
} // namespace

Desktop &desktop()
{
    return *current;
}

void setDesktop(Desktop *d)
{
    current = d ? d : &noDesktop;
}

} // namespace velmorix
