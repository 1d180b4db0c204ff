/*
 * Runs tasks on named threads, each with its own message loop. The table picks a thread by slot
 * under its mutex, and the thread queues the task wrapped by Guarded, so an exception stays inside
 * that task. StartAll has to come first, as tasks for an empty slot are dropped.
 */
#include "worker_threads.h"

#include "base/location.h"

namespace {

base::Closure Guarded(WorkerTask task) {
  return base::Closure([task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A task's failure never ends the thread.
    }
  });
}

}  // namespace

bool AuxThread2::StartIo() { return StartWithoutWaiting(Options(base::MessageLoop::TYPE_IO, 0)); }

void AuxThread2::PostTask(WorkerTask task) {
  if (base::MessageLoop* loop = message_loop()) loop->PostTask(FROM_HERE, Guarded(std::move(task)));
}

void AuxThread2::PostDelayedTask(WorkerTask task, int64_t delay_ms) {
  if (base::MessageLoop* loop = message_loop())
    loop->PostDelayedTask(FROM_HERE, Guarded(std::move(task)), delay_ms < 0 ? 0 : delay_ms);
}

void WorkerThreadTable::StartAll() {
  static const char* const kNames[4] = {"DEFAULT", "BASIC", "DOWNLOAD", "HISTORY_LOG"};
  // Held until the new loops run, so a task posted from another thread meanwhile waits here
  // instead of meeting a half-filled table.
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& s : slots_)
    if (s) retired_.push_back(std::move(s));
  // The four start at once; each is waited for once all are on their way.
  for (int i = 0; i < 4; ++i) {
    auto t = std::make_unique<AuxThread2>(kNames[i]);
    // A thread that fails to start leaves its slot empty, and the other slots still work.
    if (t->StartIo()) slots_[i] = std::move(t);
  }
  for (int i = 0; i < 4; ++i)
    if (slots_[i]) slots_[i]->WaitUntilStarted();
}

void WorkerThreadTable::PostTask(int slot, WorkerTask task) {
  if (slot < 0 || slot >= kSlots) return;
  // The lock covers only the queueing, not the run of the task, so a task may itself post to the
  // table.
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
