// The four named worker threads of storeLink, each running its tasks one at a time in order.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using WorkerTask = std::function<void()>;

enum WorkerSlot { kThreadDefault = 0, kThreadBasic = 1, kThreadDownload = 2, kThreadHistoryLog = 3 };

// A named thread with its own task loop (immediate and delayed tasks).
class AuxThread2 {
 public:
  explicit AuxThread2(std::string name);
  ~AuxThread2();  // drains nothing: stops after the running task and joins
  AuxThread2(const AuxThread2&) = delete;
  AuxThread2& operator=(const AuxThread2&) = delete;

  bool Start();
  bool IsRunning() const;
  void PostTask(WorkerTask task);
  void PostDelayedTask(WorkerTask task, int64_t delay_ms);
  const std::string& name() const { return name_; }

 private:
  void Run();
  std::string name_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<WorkerTask> tasks_;
  std::multimap<std::chrono::steady_clock::time_point, WorkerTask> delayed_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

class WorkerThreadTable {
 public:
  static constexpr int kSlots = 9;
  void StartAll();
  // A task for a slot outside 0-8, an empty slot or a thread that does not run is dropped.
  void PostTask(int slot, WorkerTask task);
  // Delayed tasks run on the slots 1-8 only.
  void PostDelayedTask(int slot, WorkerTask task, int64_t delay_ms);

 private:
  std::mutex mu_;
  std::unique_ptr<AuxThread2> slots_[kSlots];
  // Earlier sets of threads stay alive: their queued work still runs.
  std::vector<std::unique_ptr<AuxThread2>> retired_;
};

WorkerThreadTable* GetWorkerThreadTable();
