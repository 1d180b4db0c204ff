// The four named worker threads of storeLink, each running its tasks one at a time in order.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread.h"

using WorkerTask = std::function<void()>;

enum WorkerSlot { kThreadDefault = 0, kThreadBasic = 1, kThreadDownload = 2, kThreadHistoryLog = 3 };

// A named thread of the platform kit with its own IO message loop.
class AuxThread2 : public base::Thread {
 public:
  explicit AuxThread2(const std::string& name) : base::Thread(name) {}
  // Starts the thread with an IO loop; WaitUntilStarted() before posting to it.
  bool StartIo();
  // Both drop the task when the loop does not run. A task that throws does not end the thread.
  void PostTask(WorkerTask task);
  void PostDelayedTask(WorkerTask task, int64_t delay_ms);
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
