#pragma once
// Running a program of ours as a child process with an environment of the
// test's choosing, reading what it prints, and ending it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vond::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; standard output and error go to files in
  // `folder`. Variables of `env` are set ("" removes one) over the test's own.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::filesystem::path& folder,
               const std::map<std::string, std::string>& env = {})
      : out_(folder / (std::filesystem::path(program).filename().string() + "." +
                       std::to_string(++serial()) + ".out")),
        err_(folder / (std::filesystem::path(program).filename().string() + "." +
                       std::to_string(serial()) + ".err")) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (auto& [k, v] : env) {
        if (v.empty())
          ::unsetenv(k.c_str());
        else
          ::setenv(k.c_str(), v.c_str(), 1);
      }
      int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exit_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const { return read(out_); }
  std::string err() const { return read(err_); }
  // Waits until the text shows on standard output or error, or the child
  // ends, or the time is up.
  bool waitForText(const std::string& text, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (out().find(text) != std::string::npos || err().find(text) != std::string::npos)
        return true;
      if (poll())
        return out().find(text) != std::string::npos || err().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit status once it ended (128 + signal when killed), waiting up to `seconds`.
  std::optional<int> wait(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!poll() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return exit_;
  }
  void signal(int sig) {
    if (pid_ > 0 && !exit_) ::kill(pid_, sig);
  }

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }
  bool poll() {
    if (exit_) return true;
    int st = 0;
    if (::waitpid(pid_, &st, WNOHANG) != pid_) return false;
    exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
  }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

}  // namespace vond::test
