#include "worker_threads.h"

#include <pthread.h>

#include <vector>

AuxThread2::AuxThread2(std::string name) : name_(std::move(name)) {}

AuxThread2::~AuxThread2() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool AuxThread2::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (running_) return true;
  try {
    thread_ = std::thread(&AuxThread2::Run, this);
  } catch (...) {
    return false;
  }
  running_ = true;
  return true;
}

bool AuxThread2::IsRunning() const {
  std::lock_guard<std::mutex> lock(mu_);
  return running_ && !stop_;
}

void AuxThread2::PostTask(WorkerTask task) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stop_) return;
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void AuxThread2::PostDelayedTask(WorkerTask task, int64_t delay_ms) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stop_) return;
    delayed_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms < 0 ? 0 : delay_ms),
                     std::move(task));
  }
  cv_.notify_one();
}

void AuxThread2::Run() {
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    auto now = std::chrono::steady_clock::now();
    // Delayed tasks that are due join the queue in the order they fall due.
    while (!delayed_.empty() && delayed_.begin()->first <= now) {
      tasks_.push_back(std::move(delayed_.begin()->second));
      delayed_.erase(delayed_.begin());
    }
    if (!tasks_.empty()) {
      WorkerTask task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A task's failure never ends the thread.
      }
      task = nullptr;  // its bound copies go before the next task
      lock.lock();
      continue;
    }
    if (delayed_.empty())
      cv_.wait(lock);
    else
      cv_.wait_until(lock, delayed_.begin()->first);
  }
}

void WorkerThreadTable::StartAll() {
  static const char* const kNames[4] = {"DEFAULT", "BASIC", "DOWNLOAD", "HISTORY_LOG"};
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& s : slots_)
    if (s) retired_.push_back(std::move(s));
  for (int i = 0; i < 4; ++i) {
    auto t = std::make_unique<AuxThread2>(kNames[i]);
    if (t->Start()) slots_[i] = std::move(t);
  }
}

void WorkerThreadTable::PostTask(int slot, WorkerTask task) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (slots_[slot]) slots_[slot]->PostTask(std::move(task));
}

void WorkerThreadTable::PostDelayedTask(int slot, WorkerTask task, int64_t delay_ms) {
  if (slot < 1 || slot >= kSlots) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (slots_[slot]) slots_[slot]->PostDelayedTask(std::move(task), delay_ms);
}

WorkerThreadTable* GetWorkerThreadTable() {
  // Never destroyed: the threads live until the process ends.
  static WorkerThreadTable* table = new WorkerThreadTable();
  return table;
}
