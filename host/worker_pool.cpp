#include "host/worker_pool.h"

#include <algorithm>

namespace simhost {

namespace {
// Set on a pool's workers: a job started from one runs on that thread alone.
thread_local bool t_is_worker = false;
}  // namespace

struct WorkerPool::Job {
  const std::function<void(int)>* task = nullptr;
  int participants = 0;
  int next = 1;     // next participant a worker takes
  int running = 0;  // workers inside the task
  std::vector<std::thread::id> served;
  std::condition_variable done;
};

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int WorkerPool::workers() const {
  std::lock_guard<std::mutex> lock(mu_);
  return int(threads_.size());
}

WorkerPool::Job* WorkerPool::NextJobFor(std::thread::id self) {
  for (Job* j : queue_)
    if (std::find(j->served.begin(), j->served.end(), self) == j->served.end()) return j;
  return nullptr;
}

void WorkerPool::Work() {
  t_is_worker = true;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    Job* job = nullptr;
    wake_.wait(lock, [&] { return (job = NextJobFor(self)) != nullptr || stop_; });
    if (job == nullptr) return;
    const int part = job->next++;
    job->served.push_back(self);
    if (job->next == job->participants) queue_.erase(std::find(queue_.begin(), queue_.end(), job));
    ++job->running;
    lock.unlock();
    (*job->task)(part);
    lock.lock();
    // The caller may return (and the job end) as soon as it sees this.
    if (--job->running == 0 && job->next == job->participants) job->done.notify_all();
  }
}

void WorkerPool::Run(int participants, const std::function<void(int)>& task) {
  if (participants <= 1 || t_is_worker) {
    for (int p = 0; p < std::max(participants, 1); ++p) task(p);
    return;
  }
  Job job;
  job.task = &task;
  {
    std::lock_guard<std::mutex> lock(mu_);
    try {
      while (int(threads_.size()) < participants - 1) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      // No more threads to be had: the caller runs the participants left over.
    }
    job.participants = std::min(participants, int(threads_.size()) + 1);
    if (job.participants > 1) queue_.push_back(&job);
  }
  if (job.participants > 1) wake_.notify_all();
  task(0);
  for (int p = job.participants; p < participants; ++p) task(p);
  if (job.participants > 1) {
    std::unique_lock<std::mutex> lock(mu_);
    job.done.wait(lock, [&] { return job.next == job.participants && job.running == 0; });
  }
}

}  // namespace simhost
