/*
 * Times competing pieces of work side by side and turns the times into PASS or FAIL lines. A
 * measure usually runs check on the results, rotate for the times, timeRatios or speedRatios for
 * one ratio a round, figureOf for the median, and verdict for the last line. Failures gather in
 * one process-wide flag that exitCode reads at the end, while die stops at once when the benchmark
 * itself cannot go on. The rest makes, flushes and digests work files and reads the process's
 * memory figures.
 */
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#ifndef VOND_BENCH_BUILD_TYPE
// Used when the build defines no type; since it is not "Release", printHeader then adds its note.
#define VOND_BENCH_BUILD_TYPE "unknown"
#endif

extern char** environ;

namespace vond::bench {

namespace {

// Set by check, verdict, verdictValue and fail, and not cleared again, so one failure decides the
// exit status whatever passes later.
bool anyFailed = false;

std::string loadLine() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", a, b, c);
  return buf;
}

const char* goalText(Goal g) { return g == Goal::AtMost ? "<=" : ">="; }

}  // namespace

void printHeader(const char* name) {
  std::printf("%s: %s build, %u cores, load %s\n", name, VOND_BENCH_BUILD_TYPE,
              std::thread::hardware_concurrency(), loadLine().c_str());
  if (std::strcmp(VOND_BENCH_BUILD_TYPE, "Release") != 0)
    std::printf("  (figures are meant for a Release build: scripts/bench builds one)\n");
  // Output to a pipe or file is buffered, so without the flush the line could stay unseen through
  // a long measure.
  std::fflush(stdout);
}

double threadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double a = 0;
  in >> a;
  return a;
}

// Flushes stdout first so that the measures already printed come before the error. Status 2 sets a
// stopped run apart from the 1 of a missed target. Locals of the callers are not destroyed, so
// temporary folders stay behind.
void die(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "benchmark stopped: %s\n", what.c_str());
  std::exit(2);
}

int runsFor(const Side& once, double seconds) {
  once();  // the first run pays for page faults and caches
  const double t = once();
  // Adding 0.5 rounds to the nearest count: 0.1 s at 0.03 s a run gives 3.83, cut to 3. The 1e-9
  // floor avoids dividing by a time of zero, and a run longer than the whole budget still counts
  // as 1.
  return std::max(1, static_cast<int>(seconds / std::max(t, 1e-9) + 0.5));
}

Rounds rotate(int rounds, const std::vector<Side>& sides, int runsPerRound) {
  for (const Side& s : sides) s();  // warm-up: caches, page faults, connections
  Rounds times(static_cast<size_t>(rounds), std::vector<double>(sides.size()));
  // Counts on across rounds. Were it reset in each, one run per round would let side 0 start every
  // time. With three sides the orders go 0 1 2, then 1 2 0, then 2 0 1.
  size_t turn = 0;
  for (auto& round : times) {
    for (int run = 0; run < runsPerRound; ++run, ++turn)
      for (size_t k = 0; k < sides.size(); ++k) {
        const size_t s = (turn + k) % sides.size();
        round[s] += sides[s]() / runsPerRound;
      }
  }
  return times;
}

void printRounds(const std::string& measure, const std::vector<std::string>& names,
                 const Rounds& times) {
  std::printf("%s, ms per run of each side (mean of a round's runs):\n", measure.c_str());
  for (size_t s = 0; s < names.size(); ++s) std::printf("  [%zu] %s\n", s + 1, names[s].c_str());
  for (size_t r = 0; r < times.size(); ++r) {
    std::printf("  round %2zu:", r + 1);
    for (double t : times[r]) std::printf(" %10.3f", t * 1e3);
    std::printf("\n");
  }
  std::fflush(stdout);
}

// Dividing within a round compares times taken under much the same load; 0.3 s against 0.4 s gives
// 0.75.
std::vector<double> timeRatios(const Rounds& times, size_t a, size_t b) {
  std::vector<double> out;
  for (const auto& r : times) out.push_back(r[a] / r[b]);
  return out;
}

std::vector<double> speedRatios(const Rounds& times, size_t a, size_t b) {
  std::vector<double> out;
  // Speed is work over time, so for equal work the ratio of speeds is the times' ratio turned
  // over.
  for (const auto& r : times) out.push_back(r[b] / r[a]);
  return out;
}

double medianTime(const Rounds& times, size_t side) {
  std::vector<double> v;
  for (const auto& r : times) v.push_back(r[side]);
  return figureOf(v).median;
}

size_t fastestSide(const Rounds& times, const std::vector<size_t>& candidates) {
  // The list must not be empty. On a tie the earlier candidate stays, as the comparison is strict.
  size_t best = candidates.front();
  for (size_t c : candidates)
    if (medianTime(times, c) < medianTime(times, best)) best = c;
  return best;
}

// Takes its own copy to sort, so the caller's order by round is kept. Nine values give the one at
// index 4; four give the mean of those at 1 and 2. An empty list gives zeros with rounds 0, which
// verdict counts as a failure.
Figure figureOf(std::vector<double> values) {
  Figure f;
  if (values.empty()) return f;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  f.min = values.front();
  f.max = values.back();
  f.rounds = n;
  return f;
}

std::string describe(const Figure& f) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2f (min %.2f, max %.2f, %zu rounds)", f.median, f.min, f.max,
                f.rounds);
  return buf;
}

bool check(const std::string& measure, const std::string& what, bool equal) {
  if (equal) {
    std::printf("check %s: %s: equal\n", measure.c_str(), what.c_str());
  } else {
    std::printf("FAIL %s: the two sides' results differ (%s), no figure\n", measure.c_str(),
                what.c_str());
    anyFailed = true;
  }
  std::fflush(stdout);
  return equal;
}

bool verdict(const std::string& measure, const std::string& what, const Figure& f, Goal goal,
             double target) {
  // An empty figure has a median of 0, which would meet an AtMost target, hence the test on
  // rounds.
  const bool ok = f.rounds > 0 && (goal == Goal::AtMost ? f.median <= target : f.median >= target);
  if (!ok) anyFailed = true;
  std::printf("%s %s: %s %s, target %s %.2f, load %.1f\n", ok ? "PASS" : "FAIL", measure.c_str(),
              what.c_str(), describe(f).c_str(), goalText(goal), target, loadAverage());
  std::fflush(stdout);
  return ok;
}

bool verdictValue(const std::string& measure, const std::string& unit, double value, Goal goal,
                  double target) {
  // A NaN compares false either way and so fails.
  const bool ok = goal == Goal::AtMost ? value <= target : value >= target;
  if (!ok) anyFailed = true;
  std::printf("%s %s: %.2f %s, target %s %.2f, load %.1f\n", ok ? "PASS" : "FAIL", measure.c_str(),
              value, unit.c_str(), goalText(goal), target, loadAverage());
  std::fflush(stdout);
  return ok;
}

void fail(const std::string& measure, const std::string& why) {
  anyFailed = true;
  std::printf("FAIL %s: %s\n", measure.c_str(), why.c_str());
  std::fflush(stdout);
}

int exitCode() { return anyFailed ? 1 : 0; }

double runCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // posix_spawnp wants char* pointers ended by a null. They point into args, which outlives the
  // call; args needs at least the program's name.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    die("cannot run " + args[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = secondsSince(start);
  // A command killed by a signal did not exit normally and counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " failed");
  return t;
}

// The colon must follow the name directly, so "VmRS" does not match "VmRSS:". atol skips the
// blanks and stops at the unit: "VmRSS:  5120 kB" gives 5120. An absent field gives -1.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':')
      return std::atol(line.c_str() + len + 1);
  return -1;
}

void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

uint64_t benchBytes(uint64_t fallback) {
  const char* v = std::getenv("VOND_BENCH_BYTES");
  // strtoull gives 0 for text that does not start with a number, so that falls back as unset,
  // empty and "0" do.
  const uint64_t n = v && *v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : fallback;
}

std::filesystem::path makeTempFolder(const std::string& prefix) {
  // mkdtemp writes the chosen name over the X's, so it needs a string it may change. The caller
  // removes the folder.
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) die("cannot make a temporary folder");
  return tmpl;
}

void writeRandomFile(const std::filesystem::path& path, uint64_t bytes, uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) die("cannot create " + path.string());
  std::vector<uint64_t> buf(32768);
  // Xorshift cannot leave a state of 0, so the constant keeps seed 0 from giving a file of zeros.
  // The state runs on from block to block.
  uint64_t x = 0x9e3779b97f4a7c15ull ^ (seed * 0xbf58476d1ce4e5b9ull);
  for (uint64_t done = 0; done < bytes;) {
    for (auto& w : buf) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last block is cut to size: 300000 bytes are written as 262144 and then 37856. A short
    // write stops the benchmark.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size() * 8, bytes - done));
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) die("cannot write " + path.string());
    done += n;
  }
  ::close(fd);
}

void flushFileSystem(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("cannot open " + path.string());
  if (::syncfs(fd) != 0) die(std::string("syncfs: ") + std::strerror(errno));
  ::close(fd);
}

Digest::Digest() : state_(XXH3_createState()) {
  if (!state_) die("out of memory");
  // A newly created state is not ready for input until it is reset.
  XXH3_64bits_reset(state_);
}
Digest::~Digest() { XXH3_freeState(state_); }
void Digest::update(const void* data, size_t n) { XXH3_64bits_update(state_, data, n); }
// Reading the digest leaves the state as it was, so more bytes may follow.
uint64_t Digest::value() const { return XXH3_64bits_digest(state_); }

uint64_t fileDigest(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("cannot open " + path.string());
  Digest d;
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) die("cannot read " + path.string());
    if (n == 0) break;
    // A read may return less than the buffer holds, so just the n bytes received are fed in.
    d.update(buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return d.value();
}

}  // namespace vond::bench
