// Preloaded (LD_PRELOAD) into p3r by the batch-run tests that ask whether
// the program ends only once the threads it started are gone: every thread
// the process starts lingers for P3_THREAD_LINGER_MS milliseconds (300 by
// default) after its work is done, as a thread does whose end the system
// takes its time over on a busy machine (asleep, or running with
// P3_THREAD_LINGER_SPIN=1), and at the process's end (late in
// its exit, after the program's own clean-up) the number of threads it
// started and of other threads still there are written to stderr as
// "threads started: S, left at the end: N".
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

int g_started = 0;  // counted by the creating threads under g_lock
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

struct Start {
  void* (*routine)(void*);
  void* arg;
};

long LingerMs() {
  const char* s = std::getenv("P3_THREAD_LINGER_MS");
  return s && *s ? std::strtol(s, nullptr, 10) : 300;
}

// P3_THREAD_LINGER_SPIN=1: the thread lingers running rather than asleep.
bool Spins() {
  const char* s = std::getenv("P3_THREAD_LINGER_SPIN");
  return s && s[0] == '1';
}

void* Linger(void* p) {
  const Start start = *static_cast<Start*>(p);
  std::free(p);
  void* const result = start.routine(start.arg);
  const long ms = LingerMs();
  if (Spins()) {
    // busy all along, as a thread that still has work to end
    timespec now{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += ms / 1000;
    end.tv_nsec += (ms % 1000) * 1000000;
    if (end.tv_nsec >= 1000000000) {
      ++end.tv_sec;
      end.tv_nsec -= 1000000000;
    }
    do clock_gettime(CLOCK_MONOTONIC, &now);
    while (now.tv_sec < end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_nsec < end.tv_nsec));
    return result;
  }
  timespec t{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&t, &t) != 0) {
  }
  return result;
}

int ThreadCount() {
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n;
}

void AtTheEnd() {
  pthread_mutex_lock(&g_lock);
  const int started = g_started;
  pthread_mutex_unlock(&g_lock);
  std::fprintf(stderr, "threads started: %d, left at the end: %d\n", started, ThreadCount() - 1);
}

// Registered before the program's own constructors run: called after every
// exit handler the program registers.
__attribute__((constructor)) void Register() { std::atexit(&AtTheEnd); }

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
  if (!start) return real(thread, attr, routine, arg);
  *start = {routine, arg};
  const int rc = real(thread, attr, &Linger, start);
  if (rc != 0) {
    std::free(start);
    return rc;
  }
  pthread_mutex_lock(&g_lock);
  ++g_started;
  pthread_mutex_unlock(&g_lock);
  return rc;
}
