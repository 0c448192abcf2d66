// The guarded value: compound steps are whole, and a replaced value goes
// only after the lock, so its destructor may use the same value.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/Guarded.h"

namespace vond::test {
namespace {

TEST(GuardedTest, CompoundStepsFromManyThreadsLoseNothing) {
  Guarded<std::vector<int>> list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 1000; ++i) list.with([&](std::vector<int>& v) { v.push_back(t); });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(list.get().size(), 4000u);
  EXPECT_EQ(list.exchange({}).size(), 4000u);
  EXPECT_TRUE(list.get().empty());
}

// Reads the guarded value it is held in when it goes.
struct ReadsBackWhenDestroyed {
  Guarded<std::shared_ptr<ReadsBackWhenDestroyed>>* home = nullptr;
  std::string* seen = nullptr;
  ~ReadsBackWhenDestroyed() { *seen = home->get() ? "a successor" : "none"; }
};

TEST(GuardedTest, ReplacedValueGoesAfterTheLockIsReleased) {
  Guarded<std::shared_ptr<ReadsBackWhenDestroyed>> slot;
  std::string seen;
  auto first = std::make_shared<ReadsBackWhenDestroyed>();
  first->home = &slot;
  first->seen = &seen;
  slot.set(std::move(first));
  slot.set(nullptr);  // would deadlock if the old value went under the lock
  EXPECT_EQ(seen, "none");
}

}  // namespace
}  // namespace vond::test
