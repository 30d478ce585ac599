// SPDX-License-Identifier: GPL-3.0-or-later
// Threads that outlive the runs of a fuzz target: this pthread_create hands the routine to a
// waiting thread of the process, started once through the sanitizer's own pthread_create, and
// this pthread_join waits until that routine has returned. A target whose every input starts
// and joins threads (the tracker's key reader and line sender) then pays for the work done in
// them and not for making threads: under ASan a thread's start and end (its stack and shadow
// mapped and cleared, its alternate signal stack, the TLB shootdowns these bring on the other
// cores) cost several times what the tracker does with an input.
//
// A routine runs on the core its creating thread ran on when it was started: the run's threads
// hand each other work all the time, and a wake-up across cores costs more than the work. So a
// target's run keeps to one core, whichever the scheduler gives its fuzzing thread.
//
// The routine sees what a new thread gives it: its own handle, the creating thread's signal
// mask, and the sanitizers' checks as on any thread. Threads made with attributes are real
// ones. Linked only into the targets that want it; the sanitizer runtime declares its
// pthread_create and pthread_join weak so that a program's own definition takes their place.
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "fuzz_check.h"

extern "C" int __interceptor_pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                            void* (*routine)(void*), void* argument);
extern "C" int __interceptor_pthread_join(pthread_t thread, void** result);

namespace {

struct Worker {
  enum class State { waiting, running, done };

  pthread_t handle{};
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::waiting;
  void* (*routine)(void*) = nullptr;
  void* argument = nullptr;
  void* result = nullptr;
  sigset_t mask{};
  int cpu = -1;        // where the creating thread ran
  int runsOnCpu = -1;  // the one core the worker is kept on
};

std::mutex gWorkersMutex;
std::vector<Worker*> gWorkers;  // never freed: they live as long as the process
std::vector<Worker*> gIdle;     // joined, ready for the next routine

DORVANE_FUZZ_HARNESS void* workerLoop(void* self) {
  Worker& worker = *static_cast<Worker*>(self);
  std::unique_lock lock(worker.mutex);
  for (;;) {
    worker.changed.wait(lock, [&] { return worker.state == Worker::State::running; });
    lock.unlock();
    pthread_sigmask(SIG_SETMASK, &worker.mask, nullptr);
    if (worker.cpu >= 0 && worker.cpu != worker.runsOnCpu) {
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      CPU_SET(worker.cpu, &cpus);
      if (sched_setaffinity(0, sizeof cpus, &cpus) == 0) worker.runsOnCpu = worker.cpu;
    }
    void* const result = worker.routine(worker.argument);
    lock.lock();
    worker.result = result;
    worker.state = Worker::State::done;
    worker.changed.notify_all();
  }
}

DORVANE_FUZZ_HARNESS Worker* findWorker(pthread_t thread) {
  std::lock_guard lock(gWorkersMutex);
  for (Worker* worker : gWorkers)
    if (pthread_equal(worker->handle, thread)) return worker;
  return nullptr;
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                                                   void* (*routine)(void*), void* argument) {
  if (attr != nullptr) return __interceptor_pthread_create(thread, attr, routine, argument);
  Worker* worker = nullptr;
  {
    std::lock_guard lock(gWorkersMutex);
    if (!gIdle.empty()) {
      worker = gIdle.back();
      gIdle.pop_back();
    }
  }
  if (worker == nullptr) {
    worker = new Worker;
    if (const int error =
            __interceptor_pthread_create(&worker->handle, nullptr, workerLoop, worker);
        error != 0) {
      delete worker;
      return error;
    }
    std::lock_guard lock(gWorkersMutex);
    gWorkers.push_back(worker);
  }
  {
    std::lock_guard lock(worker->mutex);
    pthread_sigmask(SIG_SETMASK, nullptr, &worker->mask);
    worker->cpu = sched_getcpu();
    worker->routine = routine;
    worker->argument = argument;
    worker->state = Worker::State::running;
  }
  worker->changed.notify_all();
  *thread = worker->handle;
  return 0;
}

extern "C" DORVANE_FUZZ_HARNESS int pthread_join(pthread_t thread, void** result) {
  Worker* worker = findWorker(thread);
  if (worker == nullptr) return __interceptor_pthread_join(thread, result);
  {
    std::unique_lock lock(worker->mutex);
    dorvane::fuzzing::fuzzCheck(worker->state != Worker::State::waiting,
                                "a thread joined that is not running");
    worker->changed.wait(lock, [&] { return worker->state == Worker::State::done; });
    if (result != nullptr) *result = worker->result;
    worker->state = Worker::State::waiting;
  }
  std::lock_guard lock(gWorkersMutex);
  gIdle.push_back(worker);
  return 0;
}
