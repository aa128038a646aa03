// Placeholder until the page loader lands.
#include "browser/Browser.h"

namespace velmorix {
class BrowserPrivate {
public:
    bool visible = false;
    bool silent = false;
    DocumentPtr document = std::make_shared<HtmlDocument>();
};
Browser::Browser() : d(std::make_unique<BrowserPrivate>()) {}
Browser::~Browser() = default;
void Browser::Visible(bool bVisible) { d->visible = bVisible; }
bool Browser::Visible() const { return d->visible; }
void Browser::Silent(bool bSilent) { d->silent = bSilent; }
bool Browser::Silent() const { return d->silent; }
bool Browser::Offline() const { return false; }
void Browser::Navigate(const QString &) {}
bool Browser::Busy() const { return false; }
DocumentPtr Browser::Document() const { return d->document; }
void Browser::Quit() {}
} // namespace velmorix
