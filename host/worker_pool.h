// The host's worker threads: started as a job first needs them, kept for the
// host's life, stopped when the host goes. A job runs one task per
// participant; the calling thread is participant 0 and each other
// participant is a different worker, so a job of n participants always runs
// on n distinct threads. Several threads may run jobs at once: the workers
// serve the jobs in the order they came, each taking at most one
// participant of a job.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace simhost {

class WorkerPool {
 public:
  WorkerPool() = default;
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Calls task(0) .. task(participants - 1), each exactly once, and returns
  // when all have returned. task(0) runs on the calling thread, the others
  // on distinct workers, except when the caller is itself a worker (a task
  // that starts a job): then the caller runs them all, in order, so that a
  // worker never waits for another. Should the system refuse a new thread,
  // the caller runs the participants no worker can take. The task must not
  // throw.
  void Run(int participants, const std::function<void(int)>& task);

  // Workers started so far (they only ever grow in number).
  int workers() const;

 private:
  struct Job;
  void Work();
  Job* NextJobFor(std::thread::id self);

  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

}  // namespace simhost
