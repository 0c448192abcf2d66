// vond_test_app: the whole application (the program's own wiring, app/)
// headless on the UI test driver, driven by commands on its command line, so
// a test can run it as a process of its own and kill it at any moment.
//
//   vond_test_app [--pad] [--virtual-clock] COMMAND...
//     sign-in USER PASSWORD  wait for the main tabs: an account stored by an earlier
//                            run signs in by itself, else the form is filled and sent
//     pick N                 hand the upload list the library's first N photos, as
//                            the grid picker's Done does
//     wait-queues [SECONDS]  run until signed in with the transfer lists loaded and no
//                            upload or download waiting, in the lists or in the
//                            database (default 600)
//     run SECONDS            run the main loop that long
//     hold                   run until killed
//
// The environment says where everything is, as for vond (VOND_HOME, the
// service addresses, VOND_CA_FILE, VOND_PHOTOS). Each finished command
// prints one line on standard output ("signed-in", "picked 3",
// "queues-empty", "ran", ...). Exit status: 0 when every command succeeded,
// 1 when one failed (the reason on standard error), 2 for a bad command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/VondScreens.h"
#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"
#include "shell/LoginViewController.h"
#include "shell/VondScreenFactory.h"
#include "shell/VondTabBarController.h"
#include "shell/vondAppDelegate.h"
#include "tests/support/UiDriver.h"

namespace {

using namespace vond;
using namespace vond::platform;

int usage() {
  std::fprintf(stderr,
               "usage: vond_test_app [--pad] [--virtual-clock] COMMAND...\n"
               "  sign-in USER PASSWORD | pick N | wait-queues [SECONDS] | run SECONDS | hold\n");
  return 2;
}

bool fail(const std::string& why) {
  std::fprintf(stderr, "vond_test_app: %s\n", why.c_str());
  return false;
}

void said(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::shared_ptr<VondTabBarController> shownTabs(vondAppDelegate& app) {
  auto login = app.loginViewController();
  return login ? std::dynamic_pointer_cast<VondTabBarController>(login->presentedViewController())
               : nullptr;
}

bool signIn(vondAppDelegate& app, const std::string& user, const std::string& password) {
  auto& loop = RunLoop::main();
  auto login = app.loginViewController();
  // An account stored by an earlier run signs in by itself; the form shows
  // when there is none or that sign-in failed.
  loop.runUntil([&] { return shownTabs(app) || !login->viewLoginUI()->isHidden(); }, 30);
  if (!shownTabs(app)) {
    login->textUserField()->setText(user);
    login->textPassField()->setText(password);
    login->onclickLoginButton(true);
  }
  if (!loop.runUntil([&] { return shownTabs(app) != nullptr; }, 60))
    return fail("the main tabs did not show");
  return true;
}

bool pick(vondAppDelegate& app, int count) {
  auto tabs = shownTabs(app);
  if (!tabs || tabs->viewControllers().size() < 2) return fail("pick: not signed in");
  auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[1]);
  auto uploadList = nav ? nav->viewControllers().front() : nullptr;
  PhotoLibrary library;
  std::vector<PhotoAssetPtr> photos;
  bool done = false, failed = false;
  library.enumerateGroups(
      GroupType::All,
      [&](PhotoGroupPtr group, bool&) {
        if (!group) {
          done = true;
          return;
        }
        group->setAssetsFilter(AssetsFilter::AllPhotos);
        for (auto& a : group->assets())
          if (int(photos.size()) < count) photos.push_back(a);
      },
      [&](const std::string& error) {
        failed = true;
        done = true;
        fail("pick: the photo library cannot be read: " + error);
      });
  RunLoop::main().runUntil([&] { return done; }, 30);
  if (failed) return false;
  if (int(photos.size()) < count)
    return fail("pick: the library holds only " + std::to_string(photos.size()));
  if (!VondScreenFactory::current().deliverPickedPhotos(uploadList, photos))
    return fail("pick: the upload list cannot take a pick");
  return true;
}

// The lists are empty for a while after a start, until the sign-in has
// loaded them: only the database's wait tables tell that nothing is left.
bool queuesEmpty() {
  auto lists = DatasourceManager::sharedManager();
  if (!lists || !VondSvrManager::sharedManager().isLogin() || lists->isInitList() ||
      lists->uploadWaitingList()->size() != 0 || lists->downloadWaitingList()->size() != 0)
    return false;
  DatabaseManager db;
  std::vector<LocalFileItemPtr> uploads, downloads;
  db.getWaitUploadList(uploads);
  db.getWaitDownloadList(downloads);
  return uploads.empty() && downloads.empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  DeviceIdiom idiom = DeviceIdiom::Phone;
  bool virtualClock = false;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--pad")
      idiom = DeviceIdiom::Pad;
    else if (args[i] == "--virtual-clock")
      virtualClock = true;
    else
      return usage();
  }
  std::vector<std::vector<std::string>> commands;
  for (; i < args.size(); ++i) {
    const std::string& c = args[i];
    size_t need = c == "sign-in" ? 2 : (c == "pick" || c == "run") ? 1 : 0;
    if (c != "sign-in" && c != "pick" && c != "run" && c != "wait-queues" && c != "hold")
      return usage();
    if (need && i + need >= args.size()) return usage();
    std::vector<std::string> cmd{c};
    for (size_t k = 0; k < need; ++k) cmd.push_back(args[++i]);
    if (c == "wait-queues" && i + 1 < args.size() &&
        std::isdigit(static_cast<unsigned char>(args[i + 1][0])))
      cmd.push_back(args[++i]);
    commands.push_back(cmd);
  }

  vond::test::UiDriver ui(idiom);
  if (!virtualClock) RunLoop::main().setVirtualClock(false);
  vond::app::installScreens();
  auto window = std::make_shared<VondWindow>(Screen::main().bounds());
  ui.useWindow(window);
  auto app = vondAppDelegate::launchWithWindow(window);
  said("launched");

  int status = 0;
  auto& loop = RunLoop::main();
  for (auto& cmd : commands) {
    bool ok = true;
    if (cmd[0] == "sign-in") {
      ok = signIn(*app, cmd[1], cmd[2]);
      if (ok) said("signed-in");
    } else if (cmd[0] == "pick") {
      ok = pick(*app, std::atoi(cmd[1].c_str()));
      if (ok) said("picked " + cmd[1]);
    } else if (cmd[0] == "wait-queues") {
      double seconds = cmd.size() > 1 ? std::atof(cmd[1].c_str()) : 600;
      ok = loop.runUntil(queuesEmpty, seconds) || fail("the queues did not empty");
      if (ok) said("queues-empty");
    } else if (cmd[0] == "run") {
      loop.runFor(std::atof(cmd[1].c_str()));
      said("ran");
    } else if (cmd[0] == "hold") {
      for (;;) loop.runFor(3600);
    }
    if (!ok) {
      status = 1;
      break;
    }
  }
  UserDefaults::standard().synchronize();
  if (auto lists = DatasourceManager::sharedManager()) lists->waitForLoaders();
  return status;
}
