// Starting the platform's background threads with their signals blocked.
#include "platform/time/background_thread.h"

#include <pthread.h>

#include <csignal>
#include <thread>

void background_thread_start(void (*run)(void *), void *arg) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread(run, arg).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
