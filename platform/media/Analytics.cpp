/*
 * Appends sessions and events as JSON lines to a log file and leaves a one-line note when the
 * process crashes. Session state is guarded by a mutex that stays held during the append, so the
 * lines of one object land in the order of their calls. The crash side works apart from that:
 * installCrashHandler() copies the path into a static buffer ahead of time, since a signal handler
 * may neither allocate nor lock. startSession() installs the handlers before it writes its first
 * line.
 */
#include "platform/media/Analytics.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/core/Log.h"
#include "platform/core/Uuid.h"

namespace vond::platform {

namespace {

// ---- crash notes: only async-signal-safe calls below, on static buffers ----

char gCrashPath[4096];
// Set before a note is begun, so a second fault while it is being written does not begin another.
volatile sig_atomic_t gNoteWritten = 0;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
alignas(16) char gAltStack[64 * 1024];

// Copies what fits and returns the new end. One byte always stays free, which writeNote() needs
// for its newline: with a cap of 512 the end is 511 at most.
size_t putText(char* buf, size_t at, size_t cap, const char* s) {
  while (*s && at + 1 < cap) buf[at++] = *s++;
  return at;
}

// Formats by hand because snprintf is not async-signal-safe. Digits come out last first and are
// copied backwards: 305 is collected as 5, 0, 3.
size_t putNumber(char* buf, size_t at, size_t cap, long long v) {
  char digits[24];
  int n = 0;
  bool neg = v < 0;
  // Negating as unsigned also works for the smallest long long, whose magnitude has no positive
  // counterpart in that type.
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u && n < 22);
  if (neg && at + 1 < cap) buf[at++] = '-';
  while (n > 0 && at + 1 < cap) buf[at++] = digits[--n];
  return at;
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Builds the whole line on the stack and writes it in one call, for instance "crash: fatal signal
// SIGSEGV (11) pid 42 time 1700000000". A sig of 0 leaves out the signal part, and without a path
// nothing is written.
void writeNote(const char* what, int sig) {
  if (gCrashPath[0] == 0) return;
  char line[512];
  size_t at = 0;
  at = putText(line, at, sizeof line, "crash: ");
  at = putText(line, at, sizeof line, what);
  if (sig) {
    at = putText(line, at, sizeof line, " ");
    at = putText(line, at, sizeof line, signalName(sig));
    at = putText(line, at, sizeof line, " (");
    at = putNumber(line, at, sizeof line, sig);
    at = putText(line, at, sizeof line, ")");
  }
  at = putText(line, at, sizeof line, " pid ");
  at = putNumber(line, at, sizeof line, static_cast<long long>(getpid()));
  at = putText(line, at, sizeof line, " time ");
  at = putNumber(line, at, sizeof line, static_cast<long long>(time(nullptr)));
  line[at++] = '\n';
  // Appending keeps the notes of earlier crashes.
  int fd = open(gCrashPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line, at);
  (void)ignored;
  close(fd);
}

// What was installed before us (a sanitizer's reporter, say) still runs after
// the note is written.
struct sigaction gPrevious[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void onFatalSignal(int sig, siginfo_t* info, void* context) {
  if (!gNoteWritten) {
    gNoteWritten = 1;
    writeNote("fatal signal", sig);
  }
  // Looks up the handler that was there before, puts it back and calls it with three arguments or
  // one, as its SA_SIGINFO flag says. Because it is put back first, a signal it raises again goes
  // to it and not here. An earlier default or ignore setting is passed over.
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    if (kFatalSignals[i] != sig) continue;
    const struct sigaction& prev = gPrevious[i];
    if (prev.sa_flags & SA_SIGINFO) {
      if (prev.sa_sigaction) {
        sigaction(sig, &prev, nullptr);
        prev.sa_sigaction(sig, info, context);
        break;
      }
    } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
      sigaction(sig, &prev, nullptr);
      prev.sa_handler(sig);
      break;
    }
  }
  // End as the signal would have: default action, raised again.
  signal(sig, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one is delivered on return and ends
  // the process with that signal's status.
  raise(sig);
}

void onTerminate() {
  if (!gNoteWritten) {
    gNoteWritten = 1;
    writeNote("uncaught exception", 0);
  }
  // Without this, the SIGABRT from abort() would go through onFatalSignal() as well.
  signal(SIGABRT, SIG_DFL);
  std::abort();
}

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string Analytics::jsonQuote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

void Analytics::installCrashHandler(const std::filesystem::path& crashFile) {
  std::string p = crashFile.string();
  // The terminating zero must fit too. A path that is too long leaves the earlier one in place.
  if (p.size() >= sizeof gCrashPath) {
    vlog("analytics: crash file path too long");
    return;
  }
  std::memcpy(gCrashPath, p.c_str(), p.size() + 1);
  static std::once_flag once;
  // A second round would record onFatalSignal() as its own predecessor, and it would then call
  // itself without end.
  std::call_once(once, [] {
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    sigaltstack(&ss, nullptr);  // a stack overflow still gets its note
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_SIGINFO;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
      sigaction(kFatalSignals[i], &sa, &gPrevious[i]);
    }
    std::set_terminate(onTerminate);
  });
}

Analytics& Analytics::shared() {
  // Allocated and not deleted, so it can still be used while other static objects are destroyed at
  // exit.
  static Analytics* a = new Analytics(AppEnvironment::shared().caches() / "analytics.jsonl");
  return *a;
}

Analytics::Analytics(std::filesystem::path logFile) : file_(std::move(logFile)) {}

std::filesystem::path Analytics::crashFile() const { return file_.parent_path() / "crash.txt"; }

// The callers hold mutex_. A failure is logged and the line dropped; callers are not told.
void Analytics::append(const std::string& line) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    vlog("analytics: cannot write %s: %s", file_.c_str(), std::strerror(errno));
    return;
  }
  std::string whole = line + "\n";
  // One write per line with O_APPEND keeps lines whole between processes.
  ssize_t w = ::write(fd, whole.data(), whole.size());
  if (w != static_cast<ssize_t>(whole.size())) vlog("analytics: short write to %s", file_.c_str());
  ::close(fd);
}

void Analytics::startWithDelegate(AnalyticsDelegate& delegate) {
  startSession(delegate.appKey(), delegate.channelId());
}

void Analytics::startSession(const std::string& appKey, const std::string& channelId) {
  installCrashHandler(crashFile());
  std::lock_guard<std::mutex> lock(mutex_);
  // The end line has to be written while sessionId_ still holds the old session's id.
  if (inSession_) {
    append("{\"time\":" + std::to_string(nowSeconds()) + ",\"type\":\"session_end\",\"session\":" +
           jsonQuote(sessionId_) + "}");
  }
  auto id = uuidBytes();
  sessionId_ = hexLower(std::string(reinterpret_cast<const char*>(id.data()), id.size()));
  appKey_ = appKey;
  channel_ = channelId;
  inSession_ = true;
  ++sessionCount_;
  append("{\"time\":" + std::to_string(nowSeconds()) + ",\"type\":\"session_start\",\"session\":" +
         jsonQuote(sessionId_) + ",\"appKey\":" + jsonQuote(appKey_) + ",\"channel\":" + jsonQuote(channel_) + "}");
}

void Analytics::endSession() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!inSession_) return;
  inSession_ = false;
  append("{\"time\":" + std::to_string(nowSeconds()) + ",\"type\":\"session_end\",\"session\":" +
         jsonQuote(sessionId_) + "}");
}

bool Analytics::inSession() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inSession_;
}

// An event is written outside a session too; it then carries the id of the last session, or an
// empty one before the first.
void Analytics::event(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  append("{\"time\":" + std::to_string(nowSeconds()) + ",\"type\":\"event\",\"session\":" + jsonQuote(sessionId_) +
         ",\"name\":" + jsonQuote(name) + "}");
}

void Analytics::event(const std::string& name, const std::string& label) {
  std::lock_guard<std::mutex> lock(mutex_);
  append("{\"time\":" + std::to_string(nowSeconds()) + ",\"type\":\"event\",\"session\":" + jsonQuote(sessionId_) +
         ",\"name\":" + jsonQuote(name) + ",\"label\":" + jsonQuote(label) + "}");
}

}  // namespace vond::platform
