// Start-up and lifecycle: the launch steps in order, the first launch ever,
// background and foreground around the transfer lists, the rotation flag,
// and the window's remote-control event.
#include <gtest/gtest.h>

#include "client/DatasourceManager.h"
#include "client/LocalFileItem.h"
#include "client/VondNotifications.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/ui/AudioSession.h"
#include "shell/VondTabBarController.h"
#include "tests/shell/ShellTestSupport.h"

namespace vond::test {
namespace {

// Launches the program through AppHarness and reads what happened from the delegate's trace, the
// analytics events, the audio session's history and the shared Application. The trace is a growing
// list of step names, so a test compares the whole list after a launch, or only the part added by
// a trip to the background. Launch and activation both leave steps in it, which is why some names
// occur twice. The notification center and the rotation flag are shared too, so the tests that
// touch them put them back. The rotation test needs no launch and asks the tab bar controller
// directly.
TEST(LaunchTest, StepsRunInOrderAndTheFirstLaunchIsCountedOnce) {
  TestService svc;
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  // mkdtemp overwrites the six X characters in place, so the template has to be a string that can
  // be changed.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vond-launch-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  const std::filesystem::path folder = tmpl;
  AppHarness::Options options;
  // A folder owned by the test lets two harnesses share one home, so the second launch finds what
  // the first one stored.
  options.folder = folder;
  {
    // The inner scope ends this harness before the second one is made, so the two launches follow
    // each other as they would on a device.
    AppHarness app(options);
    std::vector<std::string> lines;
    // The sink holds a reference to lines and is taken out straight after the launch, before lines
    // goes out of scope.
    platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    auto delegate = app.launch();
    platform::setLogSink(nullptr);

    // Launch, then the activation that follows it.
    EXPECT_EQ(delegate->trace(),
              (std::vector<std::string>{
                  "documents-logged", "orientation-notifications", "status-bar", "transfer-lists",
                  "sign-in-screen", "window-shown", "audio-session", "first-responder",
                  "idle-timer-off", "analytics-session", "first-use-app", "audio-session"}));
    // Each step did what it says.
    ASSERT_FALSE(lines.empty());
    // The documents path must be the very first line logged, as "documents-logged" is the first
    // step in the trace.
    EXPECT_EQ(lines.front(), platform::AppEnvironment::shared().documents().string());
    auto& application = Application::shared();
    EXPECT_TRUE(application.isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::BlackOpaque);
    EXPECT_FALSE(application.isStatusBarHidden());
    ASSERT_TRUE(delegate->datasrouceManager());
    // The shared manager and the delegate's must be one object; with two, the delegate would stop
    // and queue lists that nobody else uses.
    EXPECT_EQ(DatasourceManager::sharedManager(), delegate->datasrouceManager());
    ASSERT_TRUE(delegate->loginViewController());
    EXPECT_EQ(delegate->window()->rootViewController(), delegate->loginViewController());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->avdelegate(), delegate);
    // Two entries for each set-up: one pair from the launch and one from the activation, matching
    // the two "audio-session" steps above.
    EXPECT_EQ(platform::AudioSession::sharedInstance().history(),
              (std::vector<std::string>{"category:playback", "active:1", "category:playback",
                                        "active:1"}));
    EXPECT_TRUE(application.isReceivingRemoteControlEvents());
    // The window holds the focus so that it can receive the remote-control events.
    EXPECT_EQ(app.ui().firstResponder(), delegate->window().get());
    EXPECT_TRUE(application.isIdleTimerDisabled());
    EXPECT_EQ(app.analytics(),
              (std::vector<std::string>{"session_start", "user_first/first_use_app"}));
    EXPECT_EQ(delegate->appKey(), platform::AppEnvironment::shared().analyticsAppKey());
    EXPECT_EQ(delegate->channelId(), "AppStore");
    // The version check started while the sign-in screen was made.
    EXPECT_TRUE(app.runUntil([&] { return !requestsTo(svc, "/iphone/version.xml").empty(); }));
  }
  // The next launch in the same home: no first-use event.
  AppHarness again(options);
  auto delegate = again.launch();
  EXPECT_EQ(again.analytics(), std::vector<std::string>{"session_start"});
  EXPECT_EQ(std::count(delegate->trace().begin(), delegate->trace().end(), "first-use-app"), 0);
  std::error_code ec;
  // The form with an error code does not throw, so a folder that cannot be deleted does not fail
  // the test.
  std::filesystem::remove_all(folder, ec);
}

// The system version the launch sees, put back when the case ends.
struct SystemVersion {
  explicit SystemVersion(const std::string& v) { platform::Device::setSystemVersionForTests(v); }
  ~SystemVersion() { platform::Device::setSystemVersionForTests(""); }
};

TEST(LaunchTest, TheAudioSessionIsSetUpOnlyFromSystemFourOnAtLaunchAndActivation) {
  struct Case {
    const char* version;
    bool audio;
  };
  // 3.9 and 4.0 lie on either side of the limit. The last version has more text after its number,
  // and the leading 6 must still count.
  const Case cases[] = {{"3.1.3", false}, {"3.9", false}, {"4.0", true}, {"6.1.0-13-amd64", true}};
  TestService svc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Set before the harness is made and, being declared first, put back only after the harness is
    // gone.
    SystemVersion version(c.version);
    AppHarness app;
    auto delegate = app.launch();
    // Leaving and coming back activates the application once more.
    app.ui().enterBackground();
    app.ui().enterForeground();
    const auto& trace = delegate->trace();
    // Three set-ups: the launch, the activation after it, and the return to the foreground. Below
    // system 4 there are none.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "audio-session"), c.audio ? 3 : 0);
    std::vector<std::string> once{"category:playback", "active:1"};
    std::vector<std::string> expected;
    // Three set-ups of two entries make six; for the older versions the expected history stays
    // empty.
    if (c.audio)
      for (int i = 0; i < 3; ++i) expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(platform::AudioSession::sharedInstance().history(), expected);
    // Remote-control events depend on the same version limit as the audio session.
    EXPECT_EQ(Application::shared().isReceivingRemoteControlEvents(), c.audio);
    // The other launch steps run either way.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "first-responder"), 1);
    // One for each activation: after the launch and after the return.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "analytics-session"), 2);
  }
}

// Two waiting items, one of each direction, with a state the return to the
// foreground must change.
std::pair<LocalFileItemPtr, LocalFileItemPtr> waitingPair(DatasourceManager& lists) {
  auto down = LocalFileItem::initWithLocalPath("/tmp");
  // Both items start in the same state, so the different numbers they end with must come from the
  // list each one is in.
  down->setUploadType(TransferStateWaitingRetry);
  auto up = LocalFileItem::initWithLocalPath("/tmp");
  up->setUploadType(TransferStateWaitingRetry);
  lists.downloadWaitingList()->append(down);
  lists.uploadWaitingList()->append(up);
  return {down, up};
}

TEST(LaunchTest, BackgroundStopsDownloadsThenUploadsAndTheReturnQueuesThemBeforeTelling) {
  TestService svc;
  AppHarness app;
  auto delegate = app.launch();
  auto lists = delegate->datasrouceManager();
  ASSERT_TRUE(lists);
  auto [down, up] = waitingPair(*lists);

  struct Seen {
    std::string name;
    const void* sender;
    // The length of the trace when the notification arrived, which places the notification among
    // the steps.
    size_t traceLength;
    int downState, upState;
  };
  std::vector<Seen> seen;
  auto& center = platform::NotificationCenter::defaultCenter();
  // The states are copied at the moment of the notification. Read after the return to the
  // foreground, they could not show whether the items were queued before it or after it.
  auto observe = [&](const platform::Notification& n) {
    seen.push_back(
        {n.name, n.sender, delegate->trace().size(), down->uploadType(), up->uploadType()});
  };
  auto t1 = center.addObserver(kNotificationApplicationWillEnterBackground, nullptr, observe);
  auto t2 = center.addObserver(kNotificationApplicationWillEnterForward, nullptr, observe);

  // The launch has already filled part of the trace; this length marks where the steps of the
  // round trip begin.
  size_t before = delegate->trace().size();
  app.ui().enterBackground();
  app.ui().enterForeground();
  // The observers refer to local variables of this test, so they are removed before those go out
  // of scope.
  center.removeObserver(t1);
  center.removeObserver(t2);

  std::vector<std::string> steps(delegate->trace().begin() + long(before), delegate->trace().end());
  // Downloads come before uploads in both directions, and each notification is posted only when
  // both lists are done, so an observer sees finished work.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"analytics-end", "downloads-stopped", "uploads-stopped",
                                      "background-posted", "downloads-queued", "uploads-queued",
                                      "foreground-posted", "analytics-session", "audio-session"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, kNotificationApplicationWillEnterBackground);
  EXPECT_EQ(seen[0].sender, delegate.get());
  EXPECT_EQ(seen[1].name, kNotificationApplicationWillEnterForward);
  EXPECT_EQ(seen[1].sender, delegate.get());
  // Both lists were queued again before the notification went out.
  EXPECT_EQ(seen[1].downState, 7);
  EXPECT_EQ(seen[1].upState, 4);
  EXPECT_EQ(app.analytics(), (std::vector<std::string>{"session_start", "user_first/first_use_app",
                                                       "session_end", "session_start"}));
  // The items were put in by hand, so they are taken out again and do not stay in the shared
  // lists.
  lists->downloadWaitingList()->clear();
  lists->uploadWaitingList()->clear();
}

// One row of the table: the device and the flag go in, and the four orientations' answers are
// expected back.
struct RotationCase {
  DeviceIdiom idiom;
  bool allowLandscape;
  bool portrait, upsideDown, left, right;
};

TEST(RotationTest, TheTabsTurnOnAPadAlwaysAndOnAPhoneOnlyWhileTheFlagIsSet) {
  // Upside down tells the devices apart: a phone refuses it even with the flag set, while a pad
  // allows it even without.
  const RotationCase cases[] = {
      {DeviceIdiom::Phone, false, true, false, false, false},
      {DeviceIdiom::Phone, true, true, false, true, true},
      {DeviceIdiom::Pad, false, true, true, true, true},
      {DeviceIdiom::Pad, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    // The driver sets the idiom, so it comes before the controller whose answers depend on it.
    UiDriver ui(c.idiom);
    VondTabBarController tabs;
    gAllowLandscape = c.allowLandscape;
    using O = InterfaceOrientation;
    EXPECT_EQ(tabs.shouldAutorotateToInterfaceOrientation(O::Portrait), c.portrait);
    EXPECT_EQ(tabs.shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown), c.upsideDown);
    EXPECT_EQ(tabs.shouldAutorotateToInterfaceOrientation(O::LandscapeLeft), c.left);
    EXPECT_EQ(tabs.shouldAutorotateToInterfaceOrientation(O::LandscapeRight), c.right);
  }
  // Other tests read this global flag, so it does not keep the value of the last row.
  gAllowLandscape = false;
}

// Counts the calls and keeps a playing state, since a toggle has to ask isPlaying() to choose
// between play and pause.
class Player : public platform::AudioPlayer {
 public:
  bool playing = false;
  int plays = 0, pauses = 0;
  bool isPlaying() const override { return playing; }
  void play() override {
    playing = true;
    ++plays;
  }
  void pause() override {
    playing = false;
    ++pauses;
  }
};

TEST(LaunchTest, TogglePlayPauseReachesThePlayerOnlyWhenThereIsOne) {
  TestService svc;
  AppHarness app;
  auto delegate = app.launch();
  auto& application = Application::shared();
  RemoteControlEvent toggle{RemoteControlEvent::TogglePlayPause};
  application.sendRemoteControlEvent(toggle);  // no player: nothing happens

  auto player = std::make_shared<Player>();
  delegate->setAvPlayer(player);
  // The first toggle finds the player silent and starts it; the next finds it playing and pauses
  // it.
  application.sendRemoteControlEvent(toggle);
  application.sendRemoteControlEvent(toggle);
  // Next track must reach neither method, so both counts stay at 1 and the player stays paused.
  application.sendRemoteControlEvent(RemoteControlEvent{RemoteControlEvent::NextTrack});
  EXPECT_EQ(player->plays, 1);
  EXPECT_EQ(player->pauses, 1);
  EXPECT_FALSE(player->playing);
}

}  // namespace
}  // namespace vond::test
