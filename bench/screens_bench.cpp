// vond_bench_screens: what a user waits for on the screens, each part
// against the fastest reference for the same work (see the part's file).
// With arguments, only the parts named ("photos", "folders", "uploads").
#include <cstdlib>
#include <cstring>

#include "bench/BenchSupport.h"
#include "bench/ScreensBench.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Screen.h"

int main(int argc, char** argv) {
  using namespace vond;
  const auto wanted = [&](const char* part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], part) == 0) return true;
    return false;
  };
  bench::printHeader("vond_bench_screens");
  platform::RunLoop::main().bindToCurrentThread();
  const auto work = bench::makeTempFolder("vond-bench-screens");
  setenv("VOND_HOME", (work / "home").c_str(), 1);
  setenv("VOND_PHOTOS", (work / "photos").c_str(), 1);
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  platform::Screen::main().setProfile(platform::DeviceIdiom::Phone, 2);
  if (wanted("photos")) bench::photoMeasures(work);
  if (wanted("folders")) bench::folderMeasures(work);
  if (wanted("uploads")) bench::uploadMeasures(work);
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return bench::exitCode();
}
