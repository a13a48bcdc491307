// The windowed branch of the program: the application titled "P3R", the
// atlas generator's main form, the menu form and the buttons form made in
// that order, and the message loop until the main form closes. Closing it
// drops every archive; the program block then ends the environment and
// writes the program ini back (K_AppShutDown (true)).
#pragma once

// Creates the application object (an existing one, as in tests, is used),
// installs the windowed message interface, key state and message pump and
// the scripts' folder dialog and end request, makes the three forms, shows
// the main form and runs the message loop; answers the loop's exit code.
// Everything it installed is removed before it returns. When what the
// window needs is missing (the atlas types of the start-up units) it opens
// nothing: the reason goes to stderr, the info watch and, on a visible
// display, a message box, and the answer is K_MainWindowNotOpened.
constexpr int K_MainWindowNotOpened = -1;
int K_RunMainWindow(int& argc, char** argv);
