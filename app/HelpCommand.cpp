// The help command: a visible browser that hands the help page to the desktop.
#include "app/HelpCommand.h"

#include "core/Environment.h"
#include "loader/Browser.h"

namespace velmorix {

void gotoHelpPage()
{
    // Dropped without Quit: the desktop's own browser takes the page over.
    Browser browser;
    browser.Silent(false);
    browser.Visible(true);
    browser.Navigate(helpUrl());
}

} // namespace velmorix
