#pragma once
// Uploads and downloads through the service client, started on a worker
// thread as the transfer items do, with the main loop run meanwhile.

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/net/HttpResponse.h"
#include "tests/client/SvrFixture.h"

namespace vond::test {

class SvrTransferFixture : public SvrFixture {
 protected:
  void SetUp() override {
    SvrFixture::SetUp();
    signedIn();
    work = home.dir() / "work";
    std::filesystem::create_directories(work);
  }

  static std::string randomBytes(size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
  }
  std::string localFile(const std::string& name, const std::string& bytes) {
    auto path = work / name;
    platform::FileManager::writeAtomically(path, bytes);
    return path.string();
  }
  static std::string readText(const std::filesystem::path& p) {
    return platform::FileManager::readFile(p).value_or("<missing>");
  }
  // Temporary files left beside a destination or in the home's tmp/. The
  // settings are written through tmp/ now and then by a thread of their
  // own: a file that goes away within a few seconds was no remnant.
  static std::vector<std::string> remnants(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (int tries = 0; tries < 500; ++tries) {
      out.clear();
      for (const auto& folder : {dir, platform::AppEnvironment::shared().tmp()}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
          if (platform::FileManager::temporaryNameOwner(e.path().filename().string()) != 0)
            out.push_back(e.path().string());
      }
      if (out.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }

  struct Outcome {
    bool started = false;
    std::optional<int> code;
    int result = -1;
  };

  template <class F>
  bool onWorker(F&& f) {
    auto fut = std::async(std::launch::async, std::forward<F>(f));
    EXPECT_TRUE(runUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60));
    return fut.get();
  }

  Outcome upload(const std::shared_ptr<RecordingDelegate>& d, const std::string& parent, const std::string& name,
                 const std::string& path, const std::string& hash = "") {
    Outcome o;
    uint64_t size = static_cast<uint64_t>(platform::FileManager::fileSize(path));
    o.started = onWorker([&] { return mgr.writeFileSvrProc(parent, name, size, hash, d, d, path, 0, &o.code); });
    if (o.started) {
      EXPECT_TRUE(runUntil([&] { return d->reported(); }, 60));
    }
    o.result = d->writeResult;
    return o;
  }

  Outcome download(const std::shared_ptr<RecordingDelegate>& d, const std::string& parent, const std::string& id,
                   const std::string& name, const std::string& savePath) {
    Outcome o;
    o.started = onWorker([&] { return mgr.readFileSvrProc(parent, id, name, d, d, savePath, 0, &o.code); });
    if (o.started) {
      EXPECT_TRUE(runUntil([&] { return d->reported(); }, 60));
    }
    o.result = d->readResult;
    return o;
  }

  bool onServer(const std::vector<std::string>& paths, const std::string& prefix) {
    for (const auto& p : paths)
      if (p.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::filesystem::path work;
};

// The text of the ticket inside a logged request ("fileToken { ... }").
inline std::string ticketText(const LogLine& l) {
  size_t start = l.fields.find("fileToken {");
  if (start == std::string::npos) return "";
  size_t end = l.fields.find('}', start);
  return l.fields.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

}  // namespace vond::test
