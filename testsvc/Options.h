#pragma once
// Command-line flags of vond-testsvc.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vond::testsvc {

struct Options {
  std::filesystem::path dataDir;
  std::filesystem::path certFile, keyFile;
  int loginPort = 0, filePort = 0, nodePort = 0, controlPort = 0;  // 0: pick a free one
  int nodes = 3;
  int64_t sessionTtlSeconds = 24 * 3600;
  int64_t ticketTtlSeconds = 3600;
  int64_t defaultSpace = int64_t{10} << 30;
  std::filesystem::path versionFile;
  std::string demoUser, demoPassword;  // demo account when demoUser is not empty
  bool quiet = false;
};

std::string helpText();

// Fills `out` from the arguments. Returns an error text, or "" on success;
// `wantsHelp` is set by --help (nothing else is then required).
std::string parseOptions(int argc, char** argv, Options& out, bool& wantsHelp);

}  // namespace vond::testsvc
