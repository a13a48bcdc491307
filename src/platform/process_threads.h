// The process's threads as the system lists them (/proc/self/task), and
// waits for threads that are ending. A thread that another has joined (a
// library's exit-time destructor stopping its worker, a pool freed with its
// application) may still be letting go of its stack and its thread-local
// data a moment later, the longer the busier the machine. The process must
// not go on to its end beside it: its exit handlers (a leak check among
// them) would meet a thread half gone.
#pragma once
#include <chrono>
#include <set>

namespace p3 {

// The ids of the process's threads (none when /proc cannot be read).
std::set<long> ProcessThreadIds();

// Waits until every thread that is not one of before has ended, for at most
// the given time.
void AwaitThreadsEnded(const std::set<long>& before, std::chrono::milliseconds most);

// Registers, once a process, an exit handler that waits (at most 5 s) until
// no other thread of the process is still running: a thread waiting for
// work or input is left alone, one that runs or is ending is waited for.
// Called at the start of a program, before any library that starts threads
// is used, so that the handler runs after those libraries' exit-time
// destructors (which end their threads).
void AwaitEndingThreadsAtExit();

}  // namespace p3
