#include "platform/core/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vond::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Static initialisation runs on the process's main thread.
const std::thread::id gProcessMainThread = std::this_thread::get_id();

double realSeconds() {
  static const Clock::time_point base = Clock::now();
  return std::chrono::duration<double>(Clock::now() - base).count();
}

// How long an idle virtual loop waits for other threads before it jumps.
constexpr double kVirtualSettle = 0.002;

}  // namespace

struct Timer::Access {
  static double& fireTime(Timer& t) { return t.fireTime_; }
  static uint64_t& seq(Timer& t) { return t.seq_; }
  static bool& valid(Timer& t) { return t.valid_; }
  // The callback of a tick, taken under the loop's lock: moved out when the
  // timer is spent (its captures go with it), else copied.
  static std::function<void(Timer&)> callback(Timer& t, bool spent) {
    return spent ? std::move(t.fn_) : t.fn_;
  }
  static std::shared_ptr<Timer> make(double interval, bool repeats, std::function<void(Timer&)> fn,
                                     std::any userInfo) {
    std::shared_ptr<Timer> t(new Timer());
    t->interval_ = interval < 0 ? 0 : interval;
    // A repeating timer never ticks faster than this.
    if (repeats && t->interval_ < 0.0001) t->interval_ = 0.0001;
    t->repeats_ = repeats;
    t->fn_ = std::move(fn);
    t->userInfo_ = std::move(userInfo);
    return t;
  }
};

struct RunLoop::Impl {
  using Key = std::pair<double, uint64_t>;

  mutable std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> posted;
  std::map<Key, std::shared_ptr<Timer>> timers;
  uint64_t nextSeq = 1;
  std::thread::id mainThread = gProcessMainThread;
  bool quitRequested = false;
  bool virtualClock = false;
  // virtualClock, readable without the lock: now() is called for every file
  // item made, and with the real clock it needs nothing the lock guards.
  std::atomic<bool> virtualClockFlag{false};
  double virtualNow = 0;
  double realGuard = 30;
  std::map<uint64_t, std::function<void()>> idleObservers;
  uint64_t nextObserver = 1;
  // Main thread only: work ran since the observers were last told, and
  // whether they are being told now.
  bool ranSinceIdle = false;
  bool tellingIdle = false;
  std::atomic<uint64_t> workDone{0};

  bool virtualClockOn() const {
    std::lock_guard<std::mutex> lock(mutex);
    return virtualClock;
  }

  double nowLocked() const { return virtualClock ? virtualNow : realSeconds(); }

  void scheduleLocked(const std::shared_ptr<Timer>& t, double at) {
    Timer::Access::fireTime(*t) = at;
    Timer::Access::seq(*t) = nextSeq++;
    timers.emplace(Key{at, Timer::Access::seq(*t)}, t);
  }

  void unscheduleLocked(Timer& t) {
    timers.erase(Key{Timer::Access::fireTime(t), Timer::Access::seq(t)});
  }

  // Runs one posted function; false when there was none.
  bool runOnePosted() {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (posted.empty()) return false;
      fn = std::move(posted.front());
      posted.pop_front();
    }
    ranSinceIdle = true;
    workDone.fetch_add(1, std::memory_order_relaxed);
    if (fn) fn();
    return true;
  }

  void drainPosted() {
    while (runOnePosted()) {
    }
  }

  // Fires the earliest timer when it is due at or before `limit` (in loop
  // time); with the virtual clock, the clock first moves to its fire time.
  bool fireOneDue(double limit) {
    std::shared_ptr<Timer> t;
    std::function<void(Timer&)> fn;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (timers.empty()) return false;
      auto it = timers.begin();
      double at = it->first.first;
      double now = nowLocked();
      if (virtualClock) {
        if (at > limit) return false;
        if (at > virtualNow) virtualNow = at;
      } else if (at > now || at > limit) {
        return false;
      }
      t = it->second;
      timers.erase(it);
      if (t->repeats()) {
        // The next tick keeps the original rhythm; missed ticks are skipped.
        double next = at + t->interval();
        double cur = nowLocked();
        if (next <= cur) next = at + t->interval() * (static_cast<int64_t>((cur - at) / t->interval()) + 1);
        scheduleLocked(t, next);
        fn = Timer::Access::callback(*t, false);
      } else {
        Timer::Access::valid(*t) = false;
        fn = Timer::Access::callback(*t, true);
      }
    }
    ranSinceIdle = true;
    workDone.fetch_add(1, std::memory_order_relaxed);
    if (fn) fn(*t);
    return true;
  }

  // The loop is about to wait: tells the idle observers once when work ran
  // since they were last told. True when it told any (they may have posted
  // or scheduled work, so the caller looks again before waiting).
  bool tellIdle() {
    if (!ranSinceIdle || tellingIdle) return false;
    ranSinceIdle = false;
    std::vector<uint64_t> ids;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& [id, fn] : idleObservers) ids.push_back(id);
    }
    if (ids.empty()) return false;
    tellingIdle = true;
    for (uint64_t id : ids) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = idleObservers.find(id);
        if (it == idleObservers.end()) continue;  // removed by an earlier one
        fn = it->second;
      }
      fn();
    }
    tellingIdle = false;
    return true;
  }

  // The earliest timer's fire time, -1 when there is none.
  double nextTimerLocked() const { return timers.empty() ? -1 : timers.begin()->first.first; }

  // `end`, or the earliest timer's fire time when that comes sooner.
  double wakeTimeLocked(double end) const {
    if (!timers.empty() && timers.begin()->first.first < end) return timers.begin()->first.first;
    return end;
  }

  // Virtual clock, idle: gives other threads a moment to post; true when one did.
  bool settleLocked(std::unique_lock<std::mutex>& lock) {
    return cv.wait_for(lock, std::chrono::duration<double>(kVirtualSettle), [this] { return !posted.empty(); });
  }
};

RunLoop& RunLoop::main() {
  // Never destroyed: work and timers still queued at exit may hold objects
  // whose destructors reach for other singletons already gone.
  static RunLoop* loop = new RunLoop();
  return *loop;
}

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) { realSeconds(); }
RunLoop::~RunLoop() = default;

bool RunLoop::isMainThread() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->mainThread == std::this_thread::get_id();
}

void RunLoop::bindToCurrentThread() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->mainThread = std::this_thread::get_id();
}

void RunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->posted.push_back(std::move(fn));
  }
  impl_->cv.notify_all();
}

void RunLoop::postAfter(double seconds, std::function<void()> fn) {
  Timer::scheduled(seconds, false, [fn = std::move(fn)](Timer&) { fn(); });
}

void RunLoop::performOnMainThread(std::function<void()> fn, bool waitUntilDone) {
  if (!waitUntilDone) {
    post(std::move(fn));
    return;
  }
  if (isMainThread()) {
    fn();
    return;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Signals when the posted work is gone: after it ran, or when it was
  // dropped unrun (a reset), so the waiting thread is never left hanging.
  struct Signal {
    explicit Signal(std::shared_ptr<Done> done) : d(std::move(done)) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    std::shared_ptr<Done> d;
    ~Signal() {
      std::lock_guard<std::mutex> l(d->m);
      d->done = true;
      d->cv.notify_all();
    }
  };
  auto state = std::make_shared<Done>();
  auto signal = std::make_shared<Signal>(state);
  post([signal = std::move(signal), fn = std::move(fn)]() mutable {
    std::shared_ptr<Signal> keep = std::move(signal);
    fn();
  });
  std::unique_lock<std::mutex> lock(state->m);
  state->cv.wait(lock, [&] { return state->done; });
}

void RunLoop::run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      if (impl_->quitRequested) {
        impl_->quitRequested = false;
        return;
      }
    }
    if (impl_->runOnePosted()) continue;
    if (impl_->fireOneDue(now())) continue;
    if (impl_->tellIdle()) continue;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    auto wake = [&] { return impl_->quitRequested || !impl_->posted.empty(); };
    if (wake()) continue;
    if (impl_->virtualClock) {
      // Give other threads a moment to post, then jump to the next timer.
      if (impl_->cv.wait_for(lock, std::chrono::duration<double>(kVirtualSettle), wake)) continue;
      if (!impl_->timers.empty()) {
        lock.unlock();
        impl_->fireOneDue(1e300);
        continue;
      }
      impl_->cv.wait(lock, [&] { return wake() || !impl_->timers.empty(); });
      continue;
    }
    if (impl_->timers.empty()) {
      impl_->cv.wait(lock, wake);
    } else {
      double wait = impl_->timers.begin()->first.first - realSeconds();
      if (wait > 0) impl_->cv.wait_for(lock, std::chrono::duration<double>(wait), wake);
    }
  }
}

void RunLoop::quit() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->quitRequested = true;
  }
  impl_->cv.notify_all();
}

void RunLoop::runFor(double seconds) {
  if (seconds < 0) seconds = 0;
  double end = now() + seconds;
  const double realEnd = realSeconds() + (impl_->virtualClock ? impl_->realGuard : seconds);
  for (;;) {
    impl_->drainPosted();
    if (impl_->fireOneDue(impl_->virtualClockOn() ? end : now())) {
      if (realSeconds() > realEnd) return;
      continue;
    }
    if (impl_->tellIdle()) continue;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (!impl_->posted.empty()) continue;
    if (impl_->virtualClock) {
      // Idle until `end`: give other threads a moment to post, then jump.
      if (impl_->settleLocked(lock)) continue;
      double next = impl_->nextTimerLocked();
      if (next >= 0 && next <= end) continue;
      if (impl_->virtualNow < end) impl_->virtualNow = end;
      return;
    }
    double real = realSeconds();
    if (real >= end) return;
    double until = impl_->wakeTimeLocked(end);
    if (until > real) impl_->cv.wait_for(lock, std::chrono::duration<double>(until - real));
  }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
  if (timeoutSeconds < 0) timeoutSeconds = 0;
  const double end = now() + timeoutSeconds;
  const double realEnd = realSeconds() + timeoutSeconds;
  for (;;) {
    if (done()) return true;
    if (impl_->runOnePosted()) continue;
    if (impl_->fireOneDue(now())) continue;
    if (impl_->tellIdle()) continue;
    if (realSeconds() >= realEnd) return done();
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (!impl_->posted.empty()) continue;
    if (impl_->virtualClock) {
      if (impl_->settleLocked(lock)) continue;
      double next = impl_->nextTimerLocked();
      if (next >= 0 && next <= end) {
        lock.unlock();
        impl_->fireOneDue(end);
        continue;
      }
      if (impl_->virtualNow >= end) {
        lock.unlock();
        return done();
      }
      // No timer left before the deadline: other threads may still post, so
      // the clock moves on with real time while waiting for them.
      double slice = std::min(0.01, end - impl_->virtualNow);
      double before = realSeconds();
      impl_->cv.wait_for(lock, std::chrono::duration<double>(slice), [&] { return !impl_->posted.empty(); });
      impl_->virtualNow = std::min(end, impl_->virtualNow + (realSeconds() - before));
      continue;
    }
    double real = realSeconds();
    if (real >= end) {
      lock.unlock();
      return done();
    }
    double until = impl_->wakeTimeLocked(end);
    // Wake now and then: done() may depend on state no post announces.
    double wait = std::min(until - real, 0.01);
    if (wait > 0) impl_->cv.wait_for(lock, std::chrono::duration<double>(wait));
  }
}

uint64_t RunLoop::addIdleObserver(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const uint64_t id = impl_->nextObserver++;
  impl_->idleObservers.emplace(id, std::move(fn));
  return id;
}

void RunLoop::removeIdleObserver(uint64_t id) {
  std::function<void()> dropped;  // its captures are released outside the lock
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->idleObservers.find(id);
  if (it == impl_->idleObservers.end()) return;
  dropped = std::move(it->second);
  impl_->idleObservers.erase(it);
}
uint64_t RunLoop::workDone() const { return impl_->workDone.load(std::memory_order_relaxed); }

double RunLoop::now() const {
  if (!impl_->virtualClockFlag.load(std::memory_order_acquire)) return realSeconds();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->nowLocked();
}

void RunLoop::setVirtualClock(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (on == impl_->virtualClock) return;
  double real = realSeconds();
  double shift = on ? 0 : real - impl_->virtualNow;
  if (on) impl_->virtualNow = real;
  impl_->virtualClock = on;
  impl_->virtualClockFlag.store(on, std::memory_order_release);
  if (shift != 0 && !impl_->timers.empty()) {
    // Keep the remaining delays of pending timers across the switch.
    auto old = std::move(impl_->timers);
    impl_->timers.clear();
    for (auto& [key, t] : old) impl_->scheduleLocked(t, key.first + shift);
  }
}

bool RunLoop::isVirtualClock() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->virtualClock;
}

void RunLoop::setVirtualRealTimeGuard(double seconds) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->realGuard = seconds > 0 ? seconds : 0;
}

void RunLoop::resetForTests() {
  std::deque<std::function<void()>> posted;
  std::map<Impl::Key, std::shared_ptr<Timer>> timers;
  std::vector<std::function<void(Timer&)>> callbacks;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    posted.swap(impl_->posted);
    timers.swap(impl_->timers);
    for (auto& [key, t] : timers) {
      Timer::Access::valid(*t) = false;
      callbacks.push_back(Timer::Access::callback(*t, true));
    }
    impl_->quitRequested = false;
  }
  impl_->ranSinceIdle = false;
  // Dropped outside the lock: their captures may post or schedule.
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fn,
                                        std::any userInfo) {
  auto t = Access::make(interval, repeats, std::move(fn), std::move(userInfo));
  RunLoop::Impl& impl = *RunLoop::main().impl_;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    impl.scheduleLocked(t, impl.nowLocked() + t->interval_);
  }
  impl.cv.notify_all();
  return t;
}

void Timer::fire() {
  RunLoop::Impl& impl = *RunLoop::main().impl_;
  auto keep = shared_from_this();
  std::function<void(Timer&)> fn;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!valid_) return;
    if (!repeats_) {
      valid_ = false;
      impl.unscheduleLocked(*this);
    }
    fn = Access::callback(*this, !repeats_);
  }
  impl.workDone.fetch_add(1, std::memory_order_relaxed);
  if (fn) fn(*this);
}

void Timer::invalidate() {
  RunLoop::Impl& impl = *RunLoop::main().impl_;
  std::shared_ptr<Timer> dropped;
  std::function<void(Timer&)> fn;
  {
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!valid_) return;
    valid_ = false;
    fn = std::move(fn_);  // its captures are released now, as the loop lets go
    auto it = impl.timers.find(RunLoop::Impl::Key{fireTime_, seq_});
    if (it != impl.timers.end()) {
      dropped = std::move(it->second);
      impl.timers.erase(it);
    }
  }
  // Both are released here, after the lock: `dropped` may be the last
  // reference but for the caller's, and the callback's captures may post.
}

bool Timer::isValid() const {
  std::lock_guard<std::mutex> lock(RunLoop::main().impl_->mutex);
  return valid_;
}

const std::any& Timer::userInfo() const { return userInfo_; }
double Timer::interval() const { return interval_; }
bool Timer::repeats() const { return repeats_; }

double Timer::fireTime() const {
  std::lock_guard<std::mutex> lock(RunLoop::main().impl_->mutex);
  return fireTime_;
}

}  // namespace vond::platform
