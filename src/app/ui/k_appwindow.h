// The windowed branch of the program: until the main form lands, a plain
// placeholder main window titled "P3R" and the message loop until it closes.
#pragma once

// Creates the application object, shows the window and runs the message
// loop; answers the loop's exit code.
int K_RunMainWindow(int& argc, char** argv);
