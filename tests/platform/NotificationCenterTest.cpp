/*
 * Exercises a notification center that hands a posted name, sender and user info to matching
 * observers. Observers run inside post() on the caller's thread, so results can be checked as soon
 * as post() returns. The token from addObserver() takes an observer out again, even while a post
 * is running.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/NotificationCenter.h"

namespace vond {
namespace {

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenterTest, SenderFilterAndNames) {
  NotificationCenter center;
  int a = 0, b = 0;
  std::vector<std::string> any;
  // A null sender means no filter, so this observer sees the posts from &a, from &b and without a
  // sender: three.
  center.addObserver("kDone", nullptr, [&](const Notification& n) { any.push_back(n.name); });
  center.addObserver("kDone", &a, [&](const Notification& n) {
    EXPECT_EQ(n.sender, &a);
    ++a;
  });
  center.addObserver("kDone", &b, [&](const Notification&) { ++b; });

  center.post("kDone", &a);
  center.post("kDone", &b);
  center.post("kDone");          // no sender: only the unfiltered observer
  center.post("kOther", &a);     // another name reaches nobody
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(any.size(), 3u);
}

TEST(NotificationCenterTest, UserInfoAndSynchronousDeliveryOnThePostingThread) {
  NotificationCenter center;
  std::thread::id seenOn;
  int value = 0;
  center.addObserver("kInfo", nullptr, [&](const Notification& n) {
    seenOn = std::this_thread::get_id();
    value = std::any_cast<int>(n.userInfo.at("count"));
  });
  std::thread poster([&] { center.post("kInfo", nullptr, {{"count", std::any(7)}}); });
  // Taken before join(), because a joined thread object reports the empty id.
  std::thread::id posterId = poster.get_id();
  poster.join();
  EXPECT_EQ(seenOn, posterId);
  EXPECT_EQ(value, 7);
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalledEvenDuringAPost) {
  NotificationCenter center;
  int first = 0, second = 0;
  // Declared ahead of the first callback, which captures it by reference and reads it only during
  // the post, after the real token is stored.
  NotificationCenter::Token secondToken = 0;
  // The first observer removes the second while the post is under way.
  center.addObserver("kGo", nullptr, [&](const Notification&) {
    ++first;
    center.removeObserver(secondToken);
  });
  secondToken = center.addObserver("kGo", nullptr, [&](const Notification&) { ++second; });
  // The zero for second relies on the observer registered first running first.
  center.post("kGo");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  // An observer may post again from its callback without deadlocking.
  int nested = 0;
  // This would hang if post() held a plain mutex while calling observers.
  center.addObserver("kOuter", nullptr, [&](const Notification&) { center.post("kInner"); });
  center.addObserver("kInner", nullptr, [&](const Notification&) { ++nested; });
  center.post("kOuter");
  EXPECT_EQ(nested, 1);
}

TEST(NotificationCenterTest, DefaultCenterIsOneObject) {
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace vond
