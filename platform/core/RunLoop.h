#pragma once
// The application's main run loop: posted work, delayed work and timers, all
// run on the main thread. Tests can switch to a virtual clock that runFor()
// advances, so timers fire in time order without real waiting.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>

namespace vond::platform {

class Timer;

class RunLoop {
 public:
  // The application's main loop; its thread is the "main thread": the
  // process's initial thread, or the last to call bindToCurrentThread().
  static RunLoop& main();

  bool isMainThread() const;
  void bindToCurrentThread();

  // From any thread; runs on the main thread in posting order.
  void post(std::function<void()> fn);
  void postAfter(double seconds, std::function<void()> fn);
  // Runs inline when already on the main thread and waiting; otherwise posts
  // and, when waiting, blocks until the main thread has run it (or dropped
  // it unrun in resetForTests()).
  void performOnMainThread(std::function<void()> fn, bool waitUntilDone);

  void run();   // until quit()
  void quit();
  // Processes work and timers for that much time (virtual time when the
  // virtual clock is on; work posted by other threads meanwhile runs too).
  void runFor(double seconds);
  // Runs until done() is true or timeoutSeconds have passed (of loop time,
  // and never more than that much real time); true when done() became true.
  // With the virtual clock, an idle loop first gives other threads a moment
  // to post, then jumps to the next timer; with no timer before the deadline
  // the clock follows real time while it waits for other threads.
  bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

  // Idle observers: `fn` is called on the main thread each time the loop,
  // having run some posted work or timers, has nothing more due and is about
  // to wait (or, with the virtual clock, to move the clock on); once per such
  // pause, never while the loop merely stays idle. For reacting at once to a
  // state that the work just run may have changed, where a timer would leave
  // a gap. An observer may post, run work or remove observers; it is not
  // called from inside an observer, and not after its removal. Main thread.
  uint64_t addIdleObserver(std::function<void()> fn);
  void removeIdleObserver(uint64_t id);

  // How many posted functions and timer ticks the loop has run so far (any
  // thread). The main thread changes views inside such work (or in an idle
  // observer right after it), so a display that finds the count where it
  // left it need not draw again. Observer rounds are not counted, since one
  // follows every tick, a display's own included: what an observer changes
  // after such a tick alone shows with the next counted work.
  uint64_t workDone() const;

  double now() const;  // seconds, monotonic (virtual when the clock is virtual)
  void setVirtualClock(bool on);
  bool isVirtualClock() const;
  // Real seconds a virtual runFor() may take at most (30 by default), so
  // timers that keep rescheduling themselves cannot hang a test.
  void setVirtualRealTimeGuard(double seconds);

  // Pending timers and posted work are dropped (tests, between cases).
  void resetForTests();

  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  struct Impl;

 private:
  RunLoop();
  friend class Timer;
  std::unique_ptr<Impl> impl_;
};

// A run-loop timer on the main loop. The loop keeps a scheduled timer alive
// until it is invalidated (a one-shot timer invalidates itself after firing).
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats,
                                          std::function<void(Timer&)> fn,
                                          std::any userInfo = {});

  // Immediate tick; does not change a repeating timer's schedule. A one-shot
  // timer is invalidated by it, as when it fires on its own.
  void fire();
  void invalidate();
  bool isValid() const;
  const std::any& userInfo() const;
  double interval() const;
  bool repeats() const;
  double fireTime() const;  // run-loop time of the next tick

  struct Access;

 private:
  Timer() = default;
  friend struct Access;
  double interval_ = 0;
  bool repeats_ = false;
  std::function<void(Timer&)> fn_;
  std::any userInfo_;
  // Guarded by the run loop's lock.
  double fireTime_ = 0;
  uint64_t seq_ = 0;
  bool valid_ = true;
};

}  // namespace vond::platform
