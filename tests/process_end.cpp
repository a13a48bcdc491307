// Linked into every test program: before any test starts a thread, the
// program's end is made to wait for the threads still ending (a library's
// exit-time destructor stops its worker, which lets go of its thread-local
// data a moment later), so that the leak check at the very end never meets
// a thread half gone.
#include "platform/process_threads.h"

namespace {

const bool g_endWaits = (p3::AwaitEndingThreadsAtExit(), true);

}  // namespace
