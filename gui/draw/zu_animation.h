// The animation framework: one shared container whose 20 ms timer on the UI loop steps every running
// animation with the current clock; the animation base class, its delegates, the repeating
// animation, tween values, and the timer-object service with the container's driver.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "base/message_loop.h"
#include "base/timer.h"
#include "common/zu_geometry.h"

// Milliseconds of the animation clock (a 64-bit monotonic millisecond count).
double AnimationClockNow();
using AnimationClockSource = int64_t (*)();
// Replaces the clock (null restores the monotonic one); returns the previous source.
AnimationClockSource SetAnimationClockSource(AnimationClockSource source);

class Zu_AnimationContainer;

class Zu_AnimationContainerElement {
 public:
  virtual void SetStartTime(double time) = 0;
  virtual void Step(double now) = 0;
  virtual double GetTimerInterval() = 0;
  virtual ~Zu_AnimationContainerElement() = default;
};

class Zu_AnimationContainerObserver {
 public:
  virtual void AnimationContainerProgressed(Zu_AnimationContainer* container) = 0;
  virtual void AnimationContainerEmpty(Zu_AnimationContainer*) {}  // never called
  virtual ~Zu_AnimationContainerObserver() = default;
};

// The timer-object service: a client registers a period with the dispatcher and hears OnTimer on
// the dispatcher's timer thread.
class ZuTimerObject {
 public:
  virtual ~ZuTimerObject();
  // Registers with the dispatcher; returns the timer id (0 for a negative period).
  virtual int Start(int milliseconds);
  virtual void Unused() {}
  virtual void OnTimer(int id);
  void StopTimer();
  int timer_id() const { return timer_id_; }

 protected:
  std::atomic<int> timer_id_{0};
};

class ZuEventDispatcher : public ZuTimerObject {
 public:
  struct Record {
    ZuEventDispatcher* dispatcher;
    int id;
    int delay;
    ZuTimerObject* client;
    int zero;
    int handle;
  };
  ZuEventDispatcher();
  ~ZuEventDispatcher() override;
  // The timer id, or -1 for a negative delay, a null client or a timer that could not start.
  int AddTimer(int delay, ZuTimerObject* client);
  void RemoveTimer(int id);
  int StartTimer(Record* record);
  size_t TimerCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
// Any thread.
ZuEventDispatcher* GetEventDispatcher();

class ZuDefaultAnimationDriver : public ZuTimerObject {
 public:
  explicit ZuDefaultAnimationDriver(Zu_AnimationContainer* container);
  ~ZuDefaultAnimationDriver() override;
  void OnTimer(int id) override;
  int period() const { return period_; }
  void set_period(int ms) { period_ = ms; }
  // The container is going away: later timer calls post nothing.
  void Detach();

 private:
  struct Target;
  int period_ = 20;
  std::shared_ptr<Target> target_;
};

// Microseconds between frames: 1,000,000 / rate, at least 10,000.
int64_t IntervalFromFrameRate(int frames_per_second);

class Zu_AnimationContainer {
 public:
  Zu_AnimationContainer();
  ~Zu_AnimationContainer();
  Zu_AnimationContainer(const Zu_AnimationContainer&) = delete;
  Zu_AnimationContainer& operator=(const Zu_AnimationContainer&) = delete;

  void AddRef();
  void Release();
  void Start(Zu_AnimationContainerElement* element);
  void Stop(Zu_AnimationContainerElement* element);
  // The timer tick.
  void Run();
  void SetMinInterval(double interval);
  double GetMinInterval();
  double GetLastTickTime() const { return last_tick_time_; }
  // Observers are told after every tick, in the order they were added; each leaves before it goes.
  void SetObserver(Zu_AnimationContainerObserver* observer) { AddObserver(observer); }
  void AddObserver(Zu_AnimationContainerObserver* observer);
  void RemoveObserver(Zu_AnimationContainerObserver* observer);
  bool HasObserver(Zu_AnimationContainerObserver* observer) const;
  bool IsTimerRunning() const { return timer_.IsRunning(); }
  size_t ElementCount() const { return elements_.size(); }
  ZuDefaultAnimationDriver* driver() { return driver_.get(); }
  base::MessageLoop* message_loop() const { return message_loop_; }

 private:
  std::atomic<int> ref_count_{0};
  double last_tick_time_ = 0;
  std::set<Zu_AnimationContainerElement*> elements_;
  double min_interval_ = 0;
  std::unique_ptr<ZuDefaultAnimationDriver> driver_;
  base::RepeatingTimer timer_;
  std::vector<Zu_AnimationContainerObserver*> observers_;
  base::MessageLoop* message_loop_ = nullptr;
};

// The process-wide container every animation joins (UI thread).
Zu_AnimationContainer* GetAnimationContainer();

class ZuGuiAnimation;

// Told about progress and end. Every widget implements it.
class ZuGuiAnimationDelegate {
 public:
  virtual void AnimationEnded(ZuGuiAnimation*) {}
  virtual void AnimationProgressed(ZuGuiAnimation*) {}
  virtual void AnimationCanceled(ZuGuiAnimation*) {}  // never sent
  virtual ~ZuGuiAnimationDelegate() = default;
};

// The same interface for the check box, the expander and the scroll bar.
class Zu_AnimationDelegate : public ZuGuiAnimationDelegate {};

// Implemented by the tab bar; no animation calls it.
class ZuWidgetAnimeDelegate {
 public:
  virtual void WidgetAnimeProgressed(ZuGuiAnimation* animation) = 0;
  virtual void WidgetAnimeEnded(ZuGuiAnimation* animation) = 0;
  virtual ~ZuWidgetAnimeDelegate() = default;
};

class Abstruct_Zu_Animation {
 public:
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual ~Abstruct_Zu_Animation() = default;
};

class ZuGuiAnimation : public Abstruct_Zu_Animation, public Zu_AnimationContainerElement {
 public:
  ZuGuiAnimation(double duration, int driver_interval);
  ~ZuGuiAnimation() override;
  ZuGuiAnimation(const ZuGuiAnimation&) = delete;
  ZuGuiAnimation& operator=(const ZuGuiAnimation&) = delete;

  void Start() override;
  void Stop() override;
  virtual double GetStartTime() { return start_time_; }
  virtual double GetValue() = 0;
  virtual void AnimateToState(double) {}
  virtual ZuRect CurrentRect(const ZuRect&, const ZuRect&) { return ZuRect(); }
  virtual void OnAnimationStarted() {}
  virtual void OnAnimationStopped() {}

  void SetStartTime(double time) override { start_time_ = time; }
  double GetTimerInterval() override { return duration_; }

  bool IsRunning() const { return running_; }
  void SetDelegate(ZuGuiAnimationDelegate* delegate) { delegate_ = delegate; }
  ZuGuiAnimationDelegate* GetDelegate() const { return delegate_; }
  void SetContainer(Zu_AnimationContainer* container);
  Zu_AnimationContainer* container() const { return container_; }
  double duration() const { return duration_; }
  int driver_interval() const { return driver_interval_; }

 protected:
  double duration_;
  double start_time_ = 0;
  bool running_ = false;
  int driver_interval_;
  ZuGuiAnimationDelegate* delegate_ = nullptr;
  Zu_AnimationContainer* container_ = nullptr;  // counted
};

// Tells its delegate on every tick; never ends by itself.
class ZuRepeatingAnimation : public ZuGuiAnimation {
 public:
  ZuRepeatingAnimation(double duration, ZuGuiAnimationDelegate* delegate);
  void Step(double now) override;
  double GetValue() override { return 0; }
};

namespace ZuTween {
enum Type { Linear = 0, EaseOut, EaseOutQuart, EaseOutQuint, EaseIn, EaseInOut, FastInOut, EaseOutSnap, Zero };
}
double CalculateTweenValue(int type, double t);
