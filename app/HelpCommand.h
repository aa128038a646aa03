// The help command.
#pragma once

namespace velmorix {

// Opens the help page in a new visible browser, which is dropped without Quit.
void gotoHelpPage();

} // namespace velmorix
