#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/core/WorkerThread.h"

namespace vond {
namespace {

using platform::RunLoop;
using platform::Timer;
using platform::WorkerThread;

class VirtualLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop().bindToCurrentThread();
    loop().resetForTests();
    loop().setVirtualClock(true);
  }
  void TearDown() override {
    loop().resetForTests();
    loop().setVirtualClock(false);
  }
  static RunLoop& loop() { return RunLoop::main(); }
};

TEST_F(VirtualLoopTest, TimersFireInTimeOrder) {
  std::vector<std::string> order;
  double start = loop().now();
  std::vector<double> firedAt;
  auto a = Timer::scheduled(0.5, false, [&](Timer&) { order.push_back("a"); firedAt.push_back(loop().now() - start); });
  int bTicks = 0;
  auto b = Timer::scheduled(0.2, true, [&](Timer& t) {
    order.push_back("b");
    firedAt.push_back(loop().now() - start);
    if (++bTicks == 3) t.invalidate();
  });
  auto c = Timer::scheduled(0.1, false, [&](Timer&) { order.push_back("c"); firedAt.push_back(loop().now() - start); });
  loop().postAfter(0.3, [&] { order.push_back("p"); firedAt.push_back(loop().now() - start); });
  loop().runFor(1.0);
  // c 0.1, b 0.2, p 0.3, b 0.4, a 0.5, b 0.6 -> b invalidated at its third tick.
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "p", "b", "a", "b"}));
  std::vector<double> expected{0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  ASSERT_EQ(firedAt.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(firedAt[i], expected[i], 1e-9) << i;
  EXPECT_FALSE(a->isValid());  // a one-shot timer is done after its tick
  EXPECT_FALSE(b->isValid());
  EXPECT_NEAR(loop().now() - start, 1.0, 1e-9);
}

TEST_F(VirtualLoopTest, FireTicksAtOnceWithoutMovingTheSchedule) {
  int ticks = 0;
  auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++ticks; }, std::string("info"));
  double due = t->fireTime();
  t->fire();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(t->isValid());
  EXPECT_DOUBLE_EQ(t->fireTime(), due);
  ASSERT_EQ(std::any_cast<std::string>(t->userInfo()), "info");
  EXPECT_DOUBLE_EQ(t->interval(), 1.0);
  loop().runFor(2.5);
  EXPECT_EQ(ticks, 3);  // 1 by fire(), 2 on schedule

  // A one-shot timer fired by hand is spent: it does not tick again.
  int once = 0;
  auto o = Timer::scheduled(1.0, false, [&](Timer&) { ++once; });
  o->fire();
  EXPECT_FALSE(o->isValid());
  loop().runFor(2.0);
  EXPECT_EQ(once, 1);
  o->fire();  // a spent timer does nothing
  EXPECT_EQ(once, 1);
}

TEST_F(VirtualLoopTest, WorkDoneCountsPostedWorkAndTicksOnly) {
  const uint64_t before = loop().workDone();
  loop().post([] {});
  RunLoop::main().postAfter(0.5, [] {});
  auto t = Timer::scheduled(1.0, true, [](Timer&) {});
  t->fire();
  loop().runFor(2.5);  // the post, the delayed one, the hand tick, two ticks
  EXPECT_EQ(loop().workDone() - before, 5u);
  t->invalidate();
  loop().runFor(2.0);  // an idle loop counts nothing
  EXPECT_EQ(loop().workDone() - before, 5u);
}

TEST_F(VirtualLoopTest, InvalidatedTimersNeverTick) {
  int ticks = 0;
  auto t = Timer::scheduled(0.2, true, [&](Timer&) { ++ticks; });
  loop().runFor(0.5);
  EXPECT_EQ(ticks, 2);
  t->invalidate();
  EXPECT_FALSE(t->isValid());
  loop().runFor(1.0);
  EXPECT_EQ(ticks, 2);
  t->fire();  // no effect once invalid
  EXPECT_EQ(ticks, 2);

  // Invalidated from another timer's callback before it is due.
  int other = 0;
  auto victim = Timer::scheduled(0.3, false, [&](Timer&) { ++other; });
  auto killer = Timer::scheduled(0.1, false, [&](Timer&) { victim->invalidate(); });
  loop().runFor(1.0);
  EXPECT_EQ(other, 0);
}

TEST_F(VirtualLoopTest, InvalidateReleasesWhatTheCallbackHolds) {
  // An owner that keeps its timer, and a callback that keeps its owner: the
  // cycle ends with invalidate(), although the owner still holds the timer.
  auto owner = std::make_shared<int>(0);
  std::weak_ptr<int> weakOwner = owner;
  auto t = Timer::scheduled(0.1, true, [owner](Timer&) { ++*owner; });
  auto once = Timer::scheduled(0.1, false, [owner](Timer&) {});
  owner.reset();
  loop().runFor(0.25);
  EXPECT_FALSE(weakOwner.expired());
  t->invalidate();
  EXPECT_TRUE(weakOwner.expired());  // the spent one-shot let go when it fired
}

TEST_F(VirtualLoopTest, SelfReschedulingWorkCannotHangRunFor) {
  // Each tick schedules the next at the same virtual moment: time never
  // moves, and only the real-time guard ends the call.
  loop().setVirtualRealTimeGuard(0.05);
  int ticks = 0;
  std::function<void()> again = [&] {
    ++ticks;
    loop().postAfter(0, again);
  };
  loop().postAfter(0, again);
  loop().runFor(1.0);
  EXPECT_GT(ticks, 1);
  loop().setVirtualRealTimeGuard(30);
}

TEST_F(VirtualLoopTest, TimerKeptAliveByTheLoopUntilInvalidated) {
  int ticks = 0;
  std::weak_ptr<Timer> weak;
  {
    auto t = Timer::scheduled(0.1, true, [&](Timer& self) {
      if (++ticks == 3) self.invalidate();
    });
    weak = t;
  }
  loop().runFor(1.0);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(weak.expired());
}

TEST_F(VirtualLoopTest, RunForRunsWorkPostedByOtherThreads) {
  std::atomic<int> done{0};
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) RunLoop::main().post([&seen, i] { seen.push_back(i); });
    done = 1;
  });
  worker.join();
  loop().runFor(0);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(VirtualLoopTest, RunUntilWaitsForAWorkerAndGivesUpAtTheTimeout) {
  bool finished = false;
  auto w = WorkerThread::start([&](WorkerThread&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    RunLoop::main().post([&] { finished = true; });
  });
  EXPECT_TRUE(loop().runUntil([&] { return finished; }, 30));
  w->join();

  // Nothing will ever come: false after the (virtual) timeout, with timers
  // still running meanwhile.
  int ticks = 0;
  auto t = Timer::scheduled(1.0, true, [&](Timer&) { ++ticks; });
  EXPECT_FALSE(loop().runUntil([] { return false; }, 5.02));
  EXPECT_EQ(ticks, 5);
  t->invalidate();
}

TEST_F(VirtualLoopTest, PerformOnMainThreadWaitsFromAWorker) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  std::thread::id mainId = std::this_thread::get_id();
  std::thread worker([&] {
    EXPECT_FALSE(RunLoop::main().isMainThread());
    int value = 0;
    RunLoop::main().performOnMainThread(
        [&] {
          ranOnMain = std::this_thread::get_id() == mainId;
          value = 42;
        },
        true);
    // The work is complete when the waiting call returns.
    EXPECT_EQ(value, 42);
    returned = true;
  });
  EXPECT_TRUE(loop().runUntil([&] { return returned.load(); }, 30));
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST_F(VirtualLoopTest, AWaitingPerformIsReleasedWhenItsWorkIsDropped) {
  std::atomic<bool> posted{false}, returned{false}, ran{false};
  std::thread worker([&] {
    RunLoop::main().post([&] { posted = true; });
    RunLoop::main().performOnMainThread([&] { ran = true; }, true);
    returned = true;
  });
  // Wait until the worker's work is queued, then drop it unrun.
  while (!posted) loop().runFor(0);
  for (int i = 0; i < 1000 && !returned; ++i) {
    loop().resetForTests();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(returned);
}

TEST_F(VirtualLoopTest, PerformOnMainThreadRunsInlineOnTheMainThread) {
  ASSERT_TRUE(loop().isMainThread());
  int value = 0;
  loop().performOnMainThread([&] { value = 1; }, true);
  EXPECT_EQ(value, 1);  // inline: no loop turn needed
  loop().performOnMainThread([&] { value = 2; }, false);
  EXPECT_EQ(value, 1);  // not waiting: posted for a later turn
  loop().runFor(0);
  EXPECT_EQ(value, 2);
}

TEST_F(VirtualLoopTest, RunReturnsOnQuitFromWorkAndFromAnotherThread) {
  std::vector<int> order;
  loop().post([&] { order.push_back(1); });
  loop().postAfter(3.0, [&] {
    order.push_back(2);
    loop().quit();
  });
  loop().run();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  std::thread other([] { RunLoop::main().quit(); });
  other.join();
  loop().run();  // the request made before run() is not lost
}

TEST_F(VirtualLoopTest, NestedRunInsideACallbackKeepsOrder) {
  std::vector<int> order;
  loop().post([&] {
    order.push_back(1);
    loop().post([&] { order.push_back(3); });
    loop().runFor(0);  // a nested turn runs what was posted meanwhile
    order.push_back(4);
  });
  loop().post([&] { order.push_back(2); });
  loop().runFor(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(VirtualLoopTest, IdleObserversHearOncePerPauseAfterWork) {
  std::vector<std::string> order;
  uint64_t second = 0;
  int posts = 0;
  const uint64_t first = loop().addIdleObserver([&] {
    order.push_back("idle");
    // Work posted by an observer runs, and the pause after it is told again.
    if (posts++ == 0) loop().post([&] { order.push_back("from idle"); });
    loop().removeIdleObserver(second);  // removed during the pass: not called in it
  });
  second = loop().addIdleObserver([&] { order.push_back("second"); });

  loop().runFor(0.5);  // nothing ran: nobody is told, however long the loop idles
  EXPECT_TRUE(order.empty());
  loop().post([&] { order.push_back("a"); });
  loop().post([&] { order.push_back("b"); });
  loop().runFor(0);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "idle", "from idle", "idle"}));

  order.clear();
  auto t = Timer::scheduled(0.2, false, [&](Timer&) { order.push_back("tick"); });
  loop().runFor(1.0);
  EXPECT_EQ(order, (std::vector<std::string>{"tick", "idle"}));

  order.clear();
  loop().removeIdleObserver(first);
  loop().post([&] { order.push_back("c"); });
  loop().runFor(0);
  EXPECT_EQ(order, (std::vector<std::string>{"c"}));
}

TEST(RealLoopTest, IdleObserversAreToldByRunAndRunUntil) {
  RunLoop& loop = RunLoop::main();
  loop.bindToCurrentThread();
  loop.resetForTests();
  int told = 0;
  const uint64_t id = loop.addIdleObserver([&] {
    ++told;
    loop.quit();
  });
  std::thread([&] { loop.post([] {}); }).join();
  loop.run();  // returns once the observer heard the pause after the work
  EXPECT_EQ(told, 1);
  loop.post([] {});
  EXPECT_TRUE(loop.runUntil([&] { return told == 2; }, 30));
  loop.removeIdleObserver(id);
  loop.resetForTests();  // also drops the quit the last call asked for
}

TEST(RealLoopTest, DelaysAndTimersOnTheRealClock) {
  RunLoop& loop = RunLoop::main();
  loop.bindToCurrentThread();
  loop.resetForTests();
  ASSERT_FALSE(loop.isVirtualClock());
  std::vector<int> order;
  loop.postAfter(0.02, [&] { order.push_back(2); });
  loop.post([&] { order.push_back(1); });
  int ticks = 0;
  auto t = Timer::scheduled(0.01, true, [&](Timer&) { ++ticks; });
  EXPECT_TRUE(loop.runUntil([&] { return order.size() == 2 && ticks >= 2; }, 30));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  t->invalidate();
  double before = loop.now();
  loop.runFor(0.01);
  EXPECT_GE(loop.now() - before, 0.01);
}

TEST(WorkerThreadTest, CancelRequestAndState) {
  std::atomic<bool> started{false};
  auto w = WorkerThread::start(
      [&](WorkerThread& self) {
        started = true;
        while (!self.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      false);
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(w->isExecuting());
  EXPECT_FALSE(w->isFinished());
  w->cancel();
  EXPECT_TRUE(w->isCancelled());
  w->join();
  EXPECT_FALSE(w->isExecuting());
  EXPECT_TRUE(w->isFinished());
}

TEST(WorkerThreadTest, DetachedThreadOutlivesItsLastHandle) {
  std::atomic<bool> ran{false};
  std::weak_ptr<WorkerThread> weak;
  {
    auto w = WorkerThread::start([&](WorkerThread&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ran = true;
    });
    weak = w;
  }
  for (int i = 0; i < 10000 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(ran);
  if (auto w = weak.lock()) w->join();
}

}  // namespace
}  // namespace vond
