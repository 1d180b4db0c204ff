/*
 * Drives animations from a periodic tick. An animation joins a Zu_AnimationContainer, whose timer_
 * calls Run on the message loop; Run reads the clock once, steps the joined elements with that
 * time and then tells the observers. Separately, ZuEventDispatcher runs timers on its own thread,
 * and ZuDefaultAnimationDriver turns such a tick into a Run posted to the container's loop.
 * Containers are reference counted and hold plain pointers to their elements, so an element has to
 * leave before it is destroyed.
 */
#include "gui/draw/zu_animation.h"

#include <algorithm>
#include <list>
#include <vector>

#include "base/clock.h"
#include "base/logging.h"
#include "base/thread.h"
#include "base/waitable_event.h"

namespace {

std::atomic<AnimationClockSource> g_clock{nullptr};

int64_t DefaultClock() { return base::MonotonicMillis(); }

}  // namespace

double AnimationClockNow() {
  // Loaded once, so the pointer tested is the one called even if the source is swapped in between.
  AnimationClockSource s = g_clock.load();
  return static_cast<double>(s ? s() : DefaultClock());
}

AnimationClockSource SetAnimationClockSource(AnimationClockSource source) { return g_clock.exchange(source); }

// 50 frames give 20000 and 60 give 16666; 200 would give 5000 and is raised to 10000. A rate of
// zero or less means one second.
int64_t IntervalFromFrameRate(int frames_per_second) {
  if (frames_per_second <= 0) return 1000000;
  return std::max<int64_t>(1000000 / frames_per_second, 10000);
}

// The input is not clamped, so callers keep t within 0 to 1. The two halves of EaseInOut meet at
// 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875. FastInOut also passes through 0.5 at the
// middle, but is steep at both ends and flat there. EaseOutSnap stops at 0.95 when t is 1, leaving
// the last step to the caller.
double CalculateTweenValue(int type, double t) {
  auto pow = [](double x, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
  };
  switch (type) {
    case ZuTween::Linear: return t;
    case ZuTween::EaseOut: return 1 - pow(1 - t, 2);
    case ZuTween::EaseOutQuart: return 1 - pow(t - 1, 4);
    case ZuTween::EaseOutQuint: return 1 - pow(1 - t, 5);
    case ZuTween::EaseIn: return pow(t, 2);
    case ZuTween::EaseInOut:
      if (t < 0.5) return pow(t * 2, 2) / 2;
      return 1 - pow((t - 1) * 2, 2) / 2;
    case ZuTween::FastInOut: return (pow(t - 0.5, 3) + 0.125) / 0.25;
    case ZuTween::EaseOutSnap: return 0.95 * (1 - pow(1 - t, 2));
    case ZuTween::Zero: return 0;
    default: return t;
  }
}

// ---- Timer objects and the dispatcher --------------------------------------------------------------

ZuTimerObject::~ZuTimerObject() = default;

// A failed registration returns -1 but stores 0, which StopTimer reads as nothing to stop. A
// period of 0 ends that way too, because StartTimer refuses it.
int ZuTimerObject::Start(int milliseconds) {
  if (milliseconds < 0) return 0;
  int id = GetEventDispatcher()->AddTimer(milliseconds, this);
  timer_id_ = id > 0 ? id : 0;
  return id;
}

void ZuTimerObject::OnTimer(int) {}

void ZuTimerObject::StopTimer() {
  // The exchange lets only one of several concurrent stops see the id, so the timer is removed
  // once.
  int id = timer_id_.exchange(0);
  if (id != 0) GetEventDispatcher()->RemoveTimer(id);
}

// The periodic timers run on a thread of their own, as system timer callbacks would; a timer is
// stopped on that thread, so after RemoveTimer no callback of it runs or is pending.
struct ZuEventDispatcher::Impl {
  // Guards records, by_id and next_handle, and the creation of the thread. The timers map needs no
  // lock because only the timer thread touches it.
  mutable std::mutex mu;
  std::list<Record*> records;
  std::map<int, Record*> by_id;
  std::unique_ptr<base::Thread> thread;
  std::map<int, std::unique_ptr<base::RepeatingTimer>> timers;  // timer thread only
  int next_handle = 1;

  bool EnsureThread() {
    if (thread) return true;
    auto t = std::make_unique<base::Thread>("ZuTimerThread");
    if (!t->Start()) return false;
    thread = std::move(t);
    return true;
  }
  // Runs the closure on the timer thread and waits for it.
  void RunOnTimerThread(base::Closure task) {
    // A caller already on the timer thread runs the task directly; posting it and waiting would
    // block the very thread that has to run it.
    if (thread->task_runner()->BelongsToCurrentThread()) {
      task.Run();
      return;
    }
    // Shared with the task, so the event outlives a waiter that returns while Signal is still
    // finishing.
    auto done = std::make_shared<base::WaitableEvent>(true, false);
    thread->task_runner()->PostTask(FROM_HERE, base::Closure([task, done] {
      task.Run();
      done->Signal();
    }));
    done->Wait();
  }
};

ZuEventDispatcher::ZuEventDispatcher() : impl_(new Impl) {}

ZuEventDispatcher::~ZuEventDispatcher() {
  // The ids are copied first because RemoveTimer takes the same non-recursive lock and erases from
  // by_id. The thread stops last, as each removal still runs a task on it.
  std::vector<int> ids;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (auto& [id, r] : impl_->by_id) ids.push_back(id);
  }
  for (int id : ids) RemoveTimer(id);
  if (impl_->thread) impl_->thread->Stop();
}

int ZuEventDispatcher::StartTimer(Record* record) {
  if (!record || record->delay <= 0) return -1;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->EnsureThread()) return -1;
  int handle = impl_->next_handle++;
  record->handle = handle;
  record->id = handle;  // the id a tick reports is the one AddTimer hands out
  Impl* impl = impl_.get();
  // The timer is created on the thread that runs it and later erases it. Its closure holds the
  // bare record, so the record must stay alive until the timer has been erased.
  impl->RunOnTimerThread(base::Closure([impl, record, handle] {
    auto timer = std::make_unique<base::RepeatingTimer>();
    timer->Start(FROM_HERE, base::TimeDelta::FromMilliseconds(record->delay), base::Closure([record, handle] {
      if (handle != 0 && record && record->client) record->client->OnTimer(record->id);
    }));
    impl->timers[handle] = std::move(timer);
  }));
  return handle;
}

int ZuEventDispatcher::AddTimer(int delay, ZuTimerObject* client) {
  if (delay < 0 || !client) return -1;
  auto* record = new Record{this, 0, delay, client, 0, 0};
  // StartTimer takes the lock itself, so this method locks only afterwards to register the record.
  // On failure no timer refers to the record and it can be deleted at once.
  int id = StartTimer(record);
  if (id < 0) {
    delete record;
    return -1;
  }
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->records.push_back(record);
  impl_->by_id[id] = record;
  return id;
}

// Works in three steps: unlink the record under the lock, erase its timer on the timer thread,
// then delete the record. Unlinking first means a second call with the same id finds nothing, so
// the record is deleted once. The lock is released before the wait, since a callback on the timer
// thread may itself need it.
void ZuEventDispatcher::RemoveTimer(int id) {
  Record* record = nullptr;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (id <= 0 || impl_->records.empty()) return;
    auto it = impl_->by_id.find(id);
    if (it == impl_->by_id.end()) return;
    record = it->second;
    impl_->by_id.erase(it);
    impl_->records.remove(record);
  }
  if (record->handle != 0 && impl_->thread) {
    Impl* impl = impl_.get();
    int handle = record->handle;
    impl->RunOnTimerThread(base::Closure([impl, handle] { impl->timers.erase(handle); }));
  }
  delete record;
}

size_t ZuEventDispatcher::TimerCount() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->records.size();
}

// The dispatcher is deliberately not destroyed at exit, so timer objects that outlive other
// statics can still stop their timers.
ZuEventDispatcher* GetEventDispatcher() {
  static ZuEventDispatcher* dispatcher = new ZuEventDispatcher();
  return dispatcher;
}

// ---- The container's driver ------------------------------------------------------------------------

// What a timer tick posts to: the container while it lives and the loop it runs on.
struct ZuDefaultAnimationDriver::Target {
  std::mutex mu;
  Zu_AnimationContainer* container;  // UI thread reads it; cleared by Detach
  scoped_refptr<base::SingleThreadTaskRunner> runner;
};

ZuDefaultAnimationDriver::ZuDefaultAnimationDriver(Zu_AnimationContainer* container)
    : target_(std::make_shared<Target>()) {
  target_->container = container;
}

ZuDefaultAnimationDriver::~ZuDefaultAnimationDriver() {
  StopTimer();
  Detach();
}

void ZuDefaultAnimationDriver::Detach() {
  std::lock_guard<std::mutex> lock(target_->mu);
  target_->container = nullptr;
}

void ZuDefaultAnimationDriver::OnTimer(int id) {
  // Drops a tick that does not belong to the current timer, including one that arrives before
  // Start has stored the id.
  if (id != timer_id_.load()) return;
  // The posted task captures the shared target rather than the driver, which may be gone by the
  // time the task runs.
  std::shared_ptr<Target> target = target_;
  scoped_refptr<base::SingleThreadTaskRunner> runner;
  {
    std::lock_guard<std::mutex> lock(target->mu);
    if (!target->container || !target->container->message_loop()) return;
    runner = target->container->message_loop()->task_runner();
  }
  // The container is looked at again on its own thread, where it is destroyed.
  runner->PostTask(FROM_HERE, base::Closure([target] {
    Zu_AnimationContainer* c;
    {
      std::lock_guard<std::mutex> lock(target->mu);
      c = target->container;
    }
    // Called with the lock released: Run may drop the last reference, and the container's
    // destructor then calls Detach, which takes the same lock.
    if (c) c->Run();
  }));
}

// ---- Container -------------------------------------------------------------------------------------

Zu_AnimationContainer::Zu_AnimationContainer()
    : driver_(new ZuDefaultAnimationDriver(this)), message_loop_(base::MessageLoop::current()) {}

Zu_AnimationContainer::~Zu_AnimationContainer() {
  DCHECK(elements_.empty());
  // Detaching clears the target's pointer, so tasks already queued find no container.
  driver_->Detach();
  driver_->StopTimer();
  timer_.Stop();
}

void Zu_AnimationContainer::AddRef() { ref_count_.fetch_add(1); }

void Zu_AnimationContainer::Release() {
  // fetch_sub returns the count before the decrement, so 1 marks the last reference. The count
  // starts at 0, and a creator must call AddRef before it can release.
  if (ref_count_.fetch_sub(1) == 1) delete this;
}

// Joining twice fails the CHECK. With a tick at 1000, an element that joins at 1012 gets 1000 as
// its start, so at the tick at 1020 it has run for 20, not 8.
void Zu_AnimationContainer::Start(Zu_AnimationContainerElement* element) {
  CHECK(elements_.count(element) == 0);
  if (elements_.empty()) {
    // An idle container's last tick may be long past; without this reset the first element would
    // begin with that gap already elapsed.
    last_tick_time_ = AnimationClockNow();
    SetMinInterval(element->GetTimerInterval());
  } else if (element->GetTimerInterval() < min_interval_) {
    SetMinInterval(element->GetTimerInterval());
  }
  // An element started between two ticks counts its time from the previous tick.
  element->SetStartTime(last_tick_time_);
  elements_.insert(element);
}

void Zu_AnimationContainer::Stop(Zu_AnimationContainerElement* element) {
  DCHECK(elements_.count(element) > 0);
  elements_.erase(element);
  if (elements_.empty()) {
    driver_->StopTimer();
    timer_.Stop();
  } else {
    // If the shortest interval has left, the minimum rises to that of the remaining elements: when
    // 200 leaves and 300 stays, 300 is stored and the period restarts.
    double m = GetMinInterval();
    if (min_interval_ < m) SetMinInterval(m);
  }
}

void Zu_AnimationContainer::SetMinInterval(double interval) {
  timer_.Stop();
  min_interval_ = interval;
  // Refreshed on each call so that the driver posts to the loop of the thread that last set the
  // interval.
  message_loop_ = base::MessageLoop::current();
  // Every container ticks at 50 frames a second; a call only restarts the period.
  timer_.Start(FROM_HERE, base::TimeDelta::FromMicroseconds(IntervalFromFrameRate(50)), this,
               &Zu_AnimationContainer::Run);
}

double Zu_AnimationContainer::GetMinInterval() {
  if (elements_.empty()) return -1;
  double m = (*elements_.begin())->GetTimerInterval();
  for (Zu_AnimationContainerElement* e : elements_) m = std::min(m, e->GetTimerInterval());
  return m;
}

void Zu_AnimationContainer::Run() {
  // An element may let go of the last other reference during its step.
  AddRef();
  double now = AnimationClockNow();
  // Stored before the steps, so an element that joins during one starts from this tick's time.
  last_tick_time_ = now;
  // Steps may add or remove elements, so the loop walks a copy. The membership test compares only
  // the pointer and skips an element that left, even if it has been deleted; one that joins now
  // waits for the next tick.
  std::set<Zu_AnimationContainerElement*> copy = elements_;
  for (Zu_AnimationContainerElement* e : copy)
    if (elements_.count(e)) e->Step(now);
  // An observer may leave (or another join) while it is told.
  std::vector<Zu_AnimationContainerObserver*> observers = observers_;
  for (Zu_AnimationContainerObserver* o : observers)
    if (HasObserver(o)) o->AnimationContainerProgressed(this);
  // May delete the container, so nothing may touch a member after it.
  Release();
}

void Zu_AnimationContainer::AddObserver(Zu_AnimationContainerObserver* observer) {
  if (observer && !HasObserver(observer)) observers_.push_back(observer);
}

void Zu_AnimationContainer::RemoveObserver(Zu_AnimationContainerObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

bool Zu_AnimationContainer::HasObserver(Zu_AnimationContainerObserver* observer) const {
  return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

// The extra reference keeps the static pointer valid after the last animation has released the
// container.
Zu_AnimationContainer* GetAnimationContainer() {
  static Zu_AnimationContainer* container = [] {
    auto* c = new Zu_AnimationContainer();
    c->AddRef();  // the process keeps it
    return c;
  }();
  return container;
}

// ---- Animations ------------------------------------------------------------------------------------

ZuGuiAnimation::ZuGuiAnimation(double duration, int driver_interval)
    : duration_(duration), driver_interval_(driver_interval) {}

ZuGuiAnimation::~ZuGuiAnimation() {
  // A running animation leaves the container quietly, without telling its delegate; otherwise the
  // next tick would step a destroyed object.
  if (running_ && container_) container_->Stop(this);
  if (container_) container_->Release();
}

void ZuGuiAnimation::Start() {
  if (running_) return;
  // An animation that was given no container gets a private one on its first start and keeps it
  // for later starts.
  if (!container_) {
    container_ = new Zu_AnimationContainer();
    container_->AddRef();
    container_->driver()->set_period(driver_interval_);
  }
  running_ = true;
  container_->Start(this);
  OnAnimationStarted();
}

// Because running_ is cleared first, a further Stop from the hook or the delegate returns at once,
// and AnimationEnded is sent once per start. The delegate is called last, as nothing may use the
// animation after that.
void ZuGuiAnimation::Stop() {
  if (!running_) return;
  running_ = false;
  // Leave the container first: the delegate may delete this animation.
  container_->Stop(this);
  OnAnimationStopped();
  if (delegate_) delegate_->AnimationEnded(this);
}

// Null asks for a new private container. A running animation moves across, but joining sets its
// start time again, so its elapsed time begins anew.
void ZuGuiAnimation::SetContainer(Zu_AnimationContainer* container) {
  if (container && container == container_) return;
  if (running_ && container_) container_->Stop(this);
  Zu_AnimationContainer* next = container ? container : new Zu_AnimationContainer();
  next->AddRef();
  if (container_) container_->Release();
  container_ = next;
  if (running_) container_->Start(this);
}

// Joining the shared container here keeps Start from creating a private one, so repeating
// animations tick together.
ZuRepeatingAnimation::ZuRepeatingAnimation(double duration, ZuGuiAnimationDelegate* delegate)
    : ZuGuiAnimation(duration, 20) {
  SetDelegate(delegate);
  SetContainer(GetAnimationContainer());
}

void ZuRepeatingAnimation::Step(double) {
  // The delegate may stop or delete the animation here: nothing follows the call, and Run holds
  // its own reference to the container.
  if (delegate_) delegate_->AnimationProgressed(this);
}
