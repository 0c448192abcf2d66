// Sign-in against the stand-in's HTTPS login server: the re-sign-in with a
// stored session, the full sign-in answered by every kind of reply, the
// form, and the four mends (the session of another user, unsafe names, the
// optimistic re-sign-in that fails, the forced update).
#include <gtest/gtest.h>

#include <algorithm>

#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "tests/shell/ShellTestSupport.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::localized;

// Runs the whole application in a harness against a local service and checks sign-in by what
// appears on screen, what is stored and which requests were sent. A test prepares accounts and
// faults on the service, builds the harness with or without stored credentials, launches, then
// moves the clock or runs until a condition holds. The settings and the server manager are shared
// singletons, so each harness gets its starting values from its options. Observers and faults are
// put in place before the launch, because sign-in starts by itself when credentials are stored.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Counts the main tabs built (createRootView posts once each time).
struct TabsBuilt {
  int count = 0;
  platform::NotificationCenter::Token token;
  TabsBuilt() {
    // The observer captures this, so the counter must stay where it was built, and the destructor
    // must remove the token before the counter goes. Build it before launch(), or the first tabs
    // may be missed.
    token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationVondLoginSuccess, nullptr, [this](const platform::Notification&) { ++count; });
  }
  ~TabsBuilt() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
};

// Builds the stored state a launch starts from. A password without a session leads to a full
// sign-in, a session leads to a re-sign-in, and neither password nor session leaves the form
// showing.
AppHarness::Options stored(const std::string& user, std::optional<std::string> password,
                           std::optional<std::string> session = std::nullopt) {
  AppHarness::Options o;
  o.user = user;
  o.password = std::move(password);
  o.session = std::move(session);
  // A stored session goes together with a login status of 21. Without a session the status keeps
  // its default, so a test that drops the session must drop the status too.
  if (o.session) o.loginStatus = 21;
  return o;
}

TEST(SignInTest, ReSignInShowsTheFourTabsAtTwoTenthsOfASecondOnce) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("alice", "pw-alice", 21));
  std::string session = svc.newSession("alice");
  ASSERT_FALSE(session.empty());
  InstalledScreens installed;
  AppHarness app(stored("alice", "pw-alice", session));
  TabsBuilt built;
  // Cleared after the session was made, so that the request counts below cover the launch alone.
  svc.clearLog();
  auto delegate = app.launch();
  auto login = app.login();
  EXPECT_FALSE(login->viewProcessUI()->isHidden());  // the wait view, not the form
  EXPECT_TRUE(login->viewLoginUI()->isHidden());
  EXPECT_TRUE(login->isReLogin());

  // The two steps bracket the deadline: nothing at 0.19 s, the tabs at 0.20 s. The reply has not
  // been waited for yet, so it is the timer that shows them.
  app.ui().advance(0.19);
  EXPECT_FALSE(app.shownTabs());
  app.ui().advance(0.01 + kJustAfter);
  auto tabs = app.shownTabs();
  ASSERT_TRUE(tabs);
  EXPECT_EQ(delegate->tabBarController(), tabs);
  // This event marks the reply as handled. Only after it can a count of 1 and the same tabs
  // pointer show that the reply built no second set.
  ASSERT_TRUE(app.runUntil([&] { return contains(app.analytics(), "login_Sucess"); }));
  app.ui().settle();
  EXPECT_EQ(built.count, 1);  // the successful reply presents nothing more
  EXPECT_EQ(app.shownTabs(), tabs);
  EXPECT_EQ(requestsTo(svc, "/relogin").size(), 1u);
  EXPECT_TRUE(requestsTo(svc, "/login").empty());

  // The expected tabs in display order. The loop matches them by index, so a change in the order
  // of the tabs fails here as well.
  struct Tab {
    const char* title;
    const char* image;
  };
  const Tab expected[] = {{"rz_index_tab_text", "images/tabbar_item_home.png"},
                          {"rz_upload_tab_text", "images/tabbar_item_upload.png"},
                          {"rz_download_tab_text", "images/tabbar_item_download.png"},
                          {"rz_setting_tab_text", "images/tabbar_item_more.png"}};
  ASSERT_EQ(tabs->viewControllers().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[i]);
    ASSERT_TRUE(nav);
    auto item = nav->tabBarItem();
    EXPECT_EQ(item->title(), localized(expected[i].title));
    EXPECT_EQ(item->image().cairoSurface(), imageNamed(expected[i].image).cairoSurface());
    // Two missing images could also have equal surfaces, so the image must be shown to exist as
    // well.
    EXPECT_FALSE(item->image().isNull());
    EXPECT_EQ(item->tag(), 0);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->barStyle(), BarStyle::Black);
    EXPECT_EQ(bar->tintColor(), Color::rgba(167 / 255.0, 176 / 255.0, 193 / 255.0, 1.0));
    EXPECT_FALSE(bar->backgroundImage().isNull());
    EXPECT_TRUE(nav->title().empty());
    EXPECT_TRUE(nav->topViewController()->title().empty());
  }
  // Reads the title view of the navigation controller's own item, not that of its root screen. A
  // missing label gives "(none)", so the comparison fails with a readable text instead of a null
  // access.
  auto titleOf = [&](size_t i) {
    auto label =
        std::dynamic_pointer_cast<Label>(tabs->viewControllers()[i]->navigationItem()->titleView());
    return label ? label->text() : std::string("(none)");
  };
  EXPECT_EQ(titleOf(1), localized("rz_vond_dir_my_upload"));
  EXPECT_EQ(titleOf(2), localized("rz_vond_dir_my_download"));
  // Tab 0 is the root folder on the device's copy of it, partition 0.
  ASSERT_EQ(installed.screens->folders.size(), 1u);
  const auto& root = installed.screens->folders[0];
  EXPECT_EQ(root.id, "/");
  EXPECT_EQ(root.localPath,
            (platform::AppEnvironment::shared().documents() / "alice" / "vond").string());
  EXPECT_EQ(root.partition, 0);
  EXPECT_FALSE(root.type);
  EXPECT_EQ(installed.screens->uploadLists, 1);
  EXPECT_EQ(installed.screens->downloadLists, 1);
}

// One row of the reply table. The fields down to refused set up the account and the service, the
// rest say what the screen must show. accountStatus is also the login status expected in the
// settings when the tabs appear.
struct ReplyCase {
  const char* name;
  int accountStatus;
  bool wrongPassword;
  std::optional<TestService::Fault> fault;  // on /login
  // Used only when fault is set. For a Code fault it is the code in the reply, as in the "code 5"
  // row.
  int faultValue;
  bool refused;             // the login server does not answer at all
  bool tabs;
  const char* toast;  // "" for none
  // Compared only in rows without tabs. In rows with tabs its value is not looked at.
  bool formShown;
  bool passwordRefilled;
};

// Each row signs in at launch with a stored password and no session, so the request goes to
// /login. The rows share one service but have their own account and harness.
TEST(SignInTest, FullSignInAnswersByTheReply) {
  using F = TestService::Fault;
  const ReplyCase cases[] = {
      {"status 20", 20, false, std::nullopt, 0, false, true, "", false, false},
      {"status 21", 21, false, std::nullopt, 0, false, true, "", false, false},
      {"wrong password", 20, true, std::nullopt, 0, false, false,
       "rz_loading_set_login_user_pass_err", true, false},
      {"refused", 20, false, std::nullopt, 0, true, false, "rz_loading_set_login_user_svr_busy",
       true, false},
      // The login server takes the request and never answers.
      {"time-out", 20, false, F::Stall, 20000, false, false,
       "rz_loading_set_login_user_svr_busy", true, false},
      {"code 5", 20, false, F::Code, 5, false, false, "rz_loading_set_login_network_err", true,
       true},
      {"status -1", -1, false, std::nullopt, 0, false, false, "rz_loading_set_login_user_lock_err",
       false, false},
      {"status 0", 0, false, std::nullopt, 0, false, false, "rz_loading_set_login_vond_ver_1_err",
       false, false},
      {"status 1", 1, false, std::nullopt, 0, false, false, "rz_loading_set_login_vond_ver_1_err",
       false, false},
      {"status 7", 7, false, std::nullopt, 0, false, false, "", false, false},
  };
  TestService svc;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first row gets "user1", the next "user2" and so on, because each account is created with
    // the status of its row.
    std::string user = "user" + std::to_string(++n);
    ASSERT_TRUE(svc.createAccount(user, "pw", c.accountStatus));
    // Faults live in the shared service, so one left from the row before could answer this row's
    // sign-in too.
    svc.clearFaults();
    if (c.fault) svc.injectFault("/login", *c.fault, c.faultValue);
    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
    // at once. The address must be changed and reloaded before the harness launches.
    if (c.refused) {
      setenv("VOND_LOGIN_URL", "https://127.0.0.1:1", 1);
      platform::AppEnvironment::shared().reload();
    }
    AppHarness app(stored(user, c.wrongPassword ? "not-pw" : "pw"));
    // A stalled reply times out after a second here, not the minute of a real run.
    if (c.fault == F::Stall) VondSvrManager::sharedManager().setLowSpeedAbortForTests(1, 1);
    TabsBuilt built;
    std::vector<std::string> lines;
    // The sink keeps a reference to lines, so it has to be taken out again before the vector is
    // destroyed at the end of the row.
    platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
    app.launch();
    auto login = app.login();
    login->textPassField()->setText("");  // shows whether the reply refills it
    // The result is kept and asserted only after the sink is removed. A failing ASSERT returns
    // from the test at once and would leave the sink with a reference to a destroyed vector.
    bool answeredInTime = app.runUntil([&] { return login->viewProcessUI()->isHidden(); });
    platform::setLogSink(nullptr);
    ASSERT_TRUE(answeredInTime);
    // The toast's time is measured from here, the moment the wait view was seen to be hidden.
    double answered = platform::RunLoop::main().now();
    // Points the application back at the service; otherwise the rows after this one would be
    // refused too.
    if (c.refused) svc.applyEnvironment();
    if (c.fault == F::Stall) {
      // It ended as a time-out of the request, not as a refusal or a bad reply.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("HttpsDataPoster timed out", 0) == 0;
      })) << ::testing::PrintToString(lines);
    }

    EXPECT_EQ(bool(app.shownTabs()), c.tabs);
    EXPECT_EQ(built.count, c.tabs ? 1 : 0);
    auto toasts = toastTexts(login->view());
    if (*c.toast) {
      // Comparing the whole list also proves that no second toast is shown.
      EXPECT_EQ(toasts, std::vector<std::string>{localized(c.toast)});
    } else {
      EXPECT_TRUE(toasts.empty());
    }
    if (!c.tabs) {
      EXPECT_EQ(!login->viewLoginUI()->isHidden(), c.formShown);
    }
    // The field was emptied after the launch, so "pw" here can only have been put back by the
    // reply. Of the rows, only "code 5" expects that.
    EXPECT_EQ(login->textPassField()->text(), c.passwordRefilled ? "pw" : "");
    if (c.tabs) {
      EXPECT_EQ(ResourceManager::sharedManager().vondSessionID().value_or(""),
                VondSvrManager::sharedManager().sessionID());
      // Without this check the comparison above would also pass if both session ids were empty.
      EXPECT_FALSE(VondSvrManager::sharedManager().sessionID().empty());
      EXPECT_EQ(ResourceManager::sharedManager().loginStatus(), c.accountStatus);
    }
    if (*c.toast) {
      // A message toast is shown for 2.5 s.
      auto toast = toastWithText(login->view(), localized(c.toast));
      // Subtracting the current time allows for what has already passed. If the clock stands at
      // answered + 0.03, this advances 2.46 s to reach 2.49 s, and the next step goes just past
      // 2.5 s.
      app.ui().advance(answered + 2.49 - platform::RunLoop::main().now());
      EXPECT_EQ(toast->superview(), login->view());
      app.ui().advance(0.01 + kJustAfter);
      // The shared pointer keeps the toast alive after it leaves the screen, so its missing
      // superview can still be read.
      EXPECT_FALSE(toast->superview());
    }
  }
}

TEST(SignInTest, RetryCodeIsTriedThreeTimesThenTheNetworkToast) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("rita", "pw"));
  // The last argument matches the three requests expected below. The fault must be set before the
  // launch, which sends the first of them.
  ASSERT_TRUE(svc.injectFault("/login", TestService::Fault::Code, 65535, 3));
  svc.clearLog();
  AppHarness app(stored("rita", "pw"));
  app.launch();
  auto login = app.login();
  auto network = localized("rz_loading_set_login_network_err");
  ASSERT_TRUE(app.runUntil([&] { return toastWithText(login->view(), network) != nullptr; }));
  // The toast text is the same as for code 5 in the table above, so the number of requests is what
  // shows the retries.
  EXPECT_EQ(requestsTo(svc, "/login").size(), 3u);
  EXPECT_EQ(login->retryLoginTime(), 3);
  EXPECT_FALSE(app.shownTabs());
}

TEST(SignInTest, ReturnMovesToThePasswordAndGoSignsIn) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("gina", "pw-gina"));
  AppHarness app;  // nothing stored: the form shows
  app.launch();
  auto login = app.login();
  EXPECT_FALSE(login->viewLoginUI()->isHidden());
  EXPECT_TRUE(login->viewProcessUI()->isHidden());
  ASSERT_TRUE(app.ui().tap(login->textUserField()));
  EXPECT_TRUE(login->isKeyboardShow());
  EXPECT_EQ(login->imageViewLogo()->frame().y(), -150);  // raised for editing
  app.ui().typeText("gina");
  app.ui().pressReturn();
  EXPECT_EQ(app.ui().firstResponder(), login->textPassField().get());
  // Moving from one field to the other must not count as the end of editing, or the raised form
  // would drop between the two.
  EXPECT_TRUE(login->isKeyboardShow());
  app.ui().typeText("pw-gina");
  login->switchLoginUI();  // stays raised while editing
  EXPECT_EQ(login->imageViewLogo()->frame().y(), -150);
  app.ui().pressReturn();  // Go
  // Checked before the clock moves: the dialog must be up as soon as Go is pressed, not when the
  // reply arrives.
  ASSERT_TRUE(login->waitingDialog());
  ASSERT_TRUE(app.waitForTabs());
  EXPECT_EQ(ResourceManager::sharedManager().userName().value_or(""), "gina");
  EXPECT_EQ(ResourceManager::sharedManager().userPassword().value_or(""), "pw-gina");
  EXPECT_TRUE(ResourceManager::sharedManager().remindPassword());
  EXPECT_EQ(login->textPassField()->text(), "");
  // The dialog is expected to go when the tabs cover the screen, so the transition has to finish
  // before it is checked.
  app.ui().settle();
  EXPECT_FALSE(login->waitingDialog());  // gone when the screen went under the tabs
}

TEST(SignInTest, RegisterButtonPresentsTheRegistrationScreenAsASheet) {
  TestService svc;
  AppHarness app;
  auto delegate = app.launch();
  auto login = app.login();
  // The sign-in screen has already appeared at launch, so after changing the switch the test calls
  // viewWillAppear itself to have the button's visibility worked out again.
  ResourceManager::sharedManager().setRegSwitch(true);
  login->viewWillAppear(false);
  ASSERT_FALSE(login->btnRegButoon()->isHidden());
  ASSERT_TRUE(app.ui().tap(login->btnRegButoon()));
  auto nav = std::dynamic_pointer_cast<NavigationController>(login->presentedViewController());
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
  EXPECT_EQ(nav->navigationBar()->barStyle(), BarStyle::Black);
  // The delegate's tabBarController holds the presented navigation controller here, not a tab bar.
  // Code that reads it must allow for both.
  EXPECT_EQ(delegate->tabBarController(), nav);
}

// ---- mends ----

TEST(SignInMendTest, AnotherUsersSessionIsClearedBeforeTheSignInIsSent) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("alice", "pw-a"));
  ASSERT_TRUE(svc.createAccount("bob", "pw-b"));
  std::string aliceSession = svc.newSession("alice");
  // mkdtemp writes the real name over the six X characters, so it needs a writable string, and
  // tmpl holds the folder's path afterwards.
  std::string tmpl = (fs::temp_directory_path() / "vond-mend-a-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  auto options = stored("alice", std::nullopt, aliceSession);  // no password: the form shows
  // Both launches use this folder, so the second one starts from what the first one stored.
  options.folder = tmpl;
  {
    AppHarness app(options);
    app.launch();
    auto login = app.login();
    // The password is wrong on purpose. A successful sign-in would store a new session and hide
    // whether alice's had been cleared.
    ASSERT_TRUE(app.signInWithForm("bob", "wrong"));
    auto wrong = localized("rz_loading_set_login_user_pass_err");
    ASSERT_TRUE(app.runUntil([&] { return toastWithText(login->view(), wrong) != nullptr; }));
    auto& settings = ResourceManager::sharedManager();
    EXPECT_EQ(settings.userName().value_or(""), "bob");
    EXPECT_FALSE(settings.vondSessionID());
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey(kKeyLoginStatus), 0);
    EXPECT_TRUE(VondSvrManager::sharedManager().sessionID().empty());
    auto logins = requestsTo(svc, "/login");
    ASSERT_EQ(logins.size(), 1u);
    // The single request must carry bob's name, which shows that the sign-in went out for the
    // typed user and not the stored one.
    EXPECT_NE(logins[0].fields.find("bob"), std::string::npos);
  }
  // The next launch signs in as bob from the start: nothing re-uses alice's session.
  svc.clearLog();
  auto again = options;
  // Only the folder stays set. Giving the user, session or status again would replace the state
  // left by the first launch, which is what this launch has to be tested on.
  again.user.reset();
  again.session.reset();
  again.loginStatus.reset();
  {
    AppHarness app(again);
    app.launch();
    app.ui().advance(1);
    // The result is not asserted. The wait only gives a stray re-sign-in up to 5 s to appear in
    // the log.
    app.runUntil([&] { return app.login()->viewProcessUI()->isHidden(); }, 5);
    EXPECT_TRUE(requestsTo(svc, "/relogin").empty());
  }
  // Typing the stored name again keeps its session (a wrong password changes nothing).
  {
    AppHarness app(stored("alice", std::nullopt, aliceSession));
    app.launch();
    auto login = app.login();
    ASSERT_TRUE(app.signInWithForm("alice", "wrong"));
    auto wrong = localized("rz_loading_set_login_user_pass_err");
    ASSERT_TRUE(app.runUntil([&] { return toastWithText(login->view(), wrong) != nullptr; }));
    EXPECT_EQ(ResourceManager::sharedManager().vondSessionID().value_or(""), aliceSession);
  }
  // With an error code remove_all reports a failure there instead of throwing, so trouble with the
  // cleanup does not fail the test.
  std::error_code ec;
  fs::remove_all(tmpl, ec);
}

// Lists the paths below root, relative to it, so that two listings can be compared. They are
// sorted because the order of directory iteration is unspecified. An unreadable or absent root
// gives an empty list, and an error on the way ends the walk early. Only names are compared, not
// file contents.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out.push_back(fs::relative(it->path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SignInMendTest, ANameThatIsNoPathComponentIsRefusedAndNothingIsStoredOrSent) {
  TestService svc;
  // Each name breaks a single path component in its own way: empty, the two dot names, a climb, a
  // separator, a zero byte and excess length. The length argument 3 keeps the zero byte, since the
  // literal alone would end after "a". 256 is one more than the usual limit of 255 bytes.
  const std::string names[] = {
      "", ".", "..", "../x", "a/b", std::string("a\0b", 3), std::string(256, 'n')};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    svc.clearLog();
    AppHarness app;
    app.launch();
    // A folder where "../x" would lead from Documents.
    auto home = platform::AppEnvironment::shared().home();
    fs::create_directories(home / "x");
    platform::FileManager::writeAtomically(home / "x" / "keep.txt", "keep");
    // Taken after the launch and after the bait folder is made, so that only changes caused by the
    // sign-in attempt show up.
    auto before = tree(home);
    auto login = app.login();
    login->textUserField()->setText(name);
    login->textPassField()->setText("pw");
    ASSERT_TRUE(app.ui().tap(login->btnLogin()));
    // Long enough for a wrongly sent request or a written file to show, yet shorter than the 2.5 s
    // for which the toast stays.
    app.ui().advance(1);
    EXPECT_EQ(toastTexts(login->view()),
              std::vector<std::string>{localized("rz_loading_set_login_user_pass_err")});
    EXPECT_FALSE(login->waitingDialog());
    EXPECT_FALSE(ResourceManager::sharedManager().userName());
    EXPECT_FALSE(ResourceManager::sharedManager().userPassword());
    EXPECT_TRUE(requestsTo(svc, "/login").empty());
    EXPECT_EQ(tree(home), before);
  }
  // A stored name of that kind is not signed in with at launch either.
  svc.clearLog();
  AppHarness app(stored("../x", "pw"));
  app.launch();
  app.ui().advance(1);
  // The form shows although a name and password are stored, so the name is checked at launch as
  // well as on the button.
  EXPECT_FALSE(app.login()->viewLoginUI()->isHidden());
  EXPECT_TRUE(requestsTo(svc, "/login").empty());
  EXPECT_TRUE(requestsTo(svc, "/relogin").empty());
}

// One row for a re-sign-in that fails after the tabs are already up. keepsTabs tells whether they
// stay, and every row expects a toast.
struct OptimisticCase {
  const char* name;
  int accountStatus;
  bool wrongPassword;
  std::optional<TestService::Fault> fault;
  int faultValue;
  bool keepsTabs;
  const char* toast;
};

TEST(SignInMendTest, AFailedOptimisticReSignInTakesTheTabsAwayUnlessNoReplyCame) {
  // In the "no reply" row the server does answer, but with HTTP status 500. That counts as no
  // usable reply: the busy toast is shown and the tabs stay.
  const OptimisticCase cases[] = {
      {"wrong password", 20, true, std::nullopt, 0, false, "rz_loading_set_login_user_pass_err"},
      {"code 5", 20, false, TestService::Fault::Code, 5, false, "rz_loading_set_login_network_err"},
      {"status -1", -1, false, std::nullopt, 0, false, "rz_loading_set_login_user_lock_err"},
      {"status 0", 0, false, std::nullopt, 0, false, "rz_loading_set_login_vond_ver_1_err"},
      {"status 1", 1, false, std::nullopt, 0, false, "rz_loading_set_login_vond_ver_1_err"},
      {"no reply", 20, false, TestService::Fault::Status, 500, true,
       "rz_loading_set_login_user_svr_busy"},
  };
  TestService svc;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string user = "opt" + std::to_string(++n);
    ASSERT_TRUE(svc.createAccount(user, "pw", c.accountStatus));
    svc.clearFaults();
    svc.clearLog();
    // The stored session has expired: the re-sign-in fails (late, after the
    // tabs are up) and a full sign-in follows.
    ASSERT_TRUE(svc.injectFault("/relogin", TestService::Fault::Stall, 400));
    if (c.fault) {
      ASSERT_TRUE(svc.injectFault("/login", *c.fault, c.faultValue));
    }
    // The service never issued this session, so the re-sign-in cannot succeed and the stored
    // password decides the outcome on /login.
    AppHarness app(stored(user, c.wrongPassword ? "old-pw" : "pw", "expired-session"));
    TabsBuilt built;
    app.launch();
    auto login = app.login();
    app.ui().advance(0.2 + kJustAfter);
    ASSERT_TRUE(app.shownTabs());
    // The wait view lies under the tabs here, but its hiding still marks the end of the full
    // sign-in.
    ASSERT_TRUE(app.runUntil([&] { return login->viewProcessUI()->isHidden(); }));
    app.ui().advance(0.5);  // the dismissal's transition
    EXPECT_EQ(bool(app.shownTabs()), c.keepsTabs);
    EXPECT_EQ(toastTexts(login->view()), std::vector<std::string>{localized(c.toast)});
    if (!c.keepsTabs) {
      // The form is back and no automatic sign-in repeats the failure.
      EXPECT_FALSE(login->viewLoginUI()->isHidden());
      EXPECT_FALSE(login->isAutoLogin());
      // An automatic sign-in would put the tabs up within 0.2 s, so 3 s is ample to catch one. The
      // two counts of 1 are the requests of the launch itself.
      app.ui().advance(3);
      EXPECT_EQ(requestsTo(svc, "/login").size(), 1u);
      EXPECT_EQ(requestsTo(svc, "/relogin").size(), 1u);
      EXPECT_FALSE(app.shownTabs());
    }
    // Holds for both outcomes: tabs that stay are not rebuilt, and tabs taken away do not come
    // back.
    EXPECT_EQ(built.count, 1);
  }
}

TEST(SignInMendTest, AForcedUpdateStaysForcedForTheRun) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("fran", "pw"));
  // Must be in place before the launch, since the prompt is expected during this run.
  ASSERT_TRUE(
      svc.setVersionFile("<?xml version=\"1.0\"?><app><version>9.0</version><miniver>5.0</miniver>"
                         "<url>https://127.0.0.1/update</url><discussion>Required</discussion>"
                         "<regfunction>YES</regfunction></app>"));
  AppHarness app(stored("fran", "pw", svc.newSession("fran")));
  TabsBuilt built;
  app.launch();
  auto login = app.login();
  app.ui().advance(0.2 + kJustAfter);
  ASSERT_TRUE(app.shownTabs());
  ASSERT_TRUE(app.runUntil([&] { return app.ui().shownAlert() != nullptr; }));
  auto prompt = app.ui().shownAlert();
  EXPECT_EQ(prompt->title(), localized("rz_update_alert_force_title"));
  // -1 means that there is no cancel button, so OK is the only answer the prompt offers.
  EXPECT_EQ(prompt->cancelButtonIndex(), -1);
  ASSERT_TRUE(app.ui().tapAlertButton(localized("rz_update_alert_ok")));
  ASSERT_TRUE(app.runUntil([&] { return !app.shownTabs(); }, 5));
  EXPECT_TRUE(login->isForcedUpdate());

  // The sign-in screen appears again: no automatic sign-in brings the tabs back.
  app.ui().advance(5);
  EXPECT_FALSE(app.shownTabs());
  EXPECT_FALSE(login->viewLoginUI()->isHidden());
  // Nor does the form.
  ASSERT_TRUE(app.signInWithForm("fran", "pw"));
  auto forced = localized("rz_update_alert_force_title");
  ASSERT_TRUE(app.runUntil([&] { return toastWithText(login->view(), forced) != nullptr; }));
  app.ui().advance(1);
  EXPECT_FALSE(app.shownTabs());
  // The one set counted is the one shown at 0.2 s, before the prompt came up.
  EXPECT_EQ(built.count, 1);
}

}  // namespace
}  // namespace vond::test
