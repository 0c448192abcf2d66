#pragma once
// What every benchmark under bench/ shares, so that each follows the rules of
// bench/README.md in the same way: the opening line (build type and load),
// rounds that rotate which side goes first, the figure (median of the rounds'
// ratios, with min and max), the equality check and the PASS or FAIL line that
// ends each measure; and the file helpers (a random file, its digest, flushing
// written data before a timed run).
//
// Used from a benchmark's main thread. A Digest belongs to one thread at a
// time; nothing else here keeps state across threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct XXH3_state_s;

namespace vond::bench {

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}
// The calling thread's processor time (user and system) in seconds. Work that
// runs on one thread and waits for nothing is timed with it: the load of a
// shared machine delays such work but does not add to it.
double threadSeconds();

// "vond_bench_x: Release build, 15 cores, load 7.50 11.13 7.10": the build type
// the benchmark was compiled in and the machine's load (1, 5, 15 minutes).
void printHeader(const char* name);
double loadAverage();  // the 1-minute figure

[[noreturn]] void die(const std::string& what);

// Keeps the compiler from dropping work whose result is otherwise unused.
template <class T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// ---- Rounds -----------------------------------------------------------------

// One side of a measure: does the work once and returns the seconds it took.
// A side may leave its own setup and checks out of the time it returns.
using Side = std::function<double()>;

// times[round][side], in seconds.
using Rounds = std::vector<std::vector<double>>;

// One untimed warm-up run of every side, then `rounds` rounds. In a round
// every side runs `runsPerRound` times, the sides taking turns run by run (so
// that a burst of load on a shared machine falls on all of them alike), and a
// side's time in the round is the mean of its runs. The side that starts
// rotates from turn to turn, so that none always runs first or always after
// the same neighbour.
Rounds rotate(int rounds, const std::vector<Side>& sides, int runsPerRound = 1);

// How many runs of `once` make about `seconds`, at least 1.
int runsFor(const Side& once, double seconds);

// Prints one line per round: each side's mean time of one run in
// milliseconds (the `names` give the columns).
void printRounds(const std::string& measure, const std::vector<std::string>& names,
                 const Rounds& times);

// Per round, time of side a / time of side b (lower is better for a), or the
// speed of a over the speed of b for the same work (higher is better for a).
std::vector<double> timeRatios(const Rounds& times, size_t a, size_t b);
std::vector<double> speedRatios(const Rounds& times, size_t a, size_t b);
// Of the given sides, the one with the smallest median time.
size_t fastestSide(const Rounds& times, const std::vector<size_t>& candidates);
double medianTime(const Rounds& times, size_t side);

struct Figure {
  double median = 0, min = 0, max = 0;
  size_t rounds = 0;
};
Figure figureOf(std::vector<double> values);
// "0.71 (min 0.69, max 0.75, 9 rounds)"
std::string describe(const Figure& f);

// ---- Verdicts -----------------------------------------------------------------

enum class Goal { AtMost, AtLeast };

// Prints "check <measure>: <what>: equal" and returns true, or, when the two
// sides produced different results, the measure's FAIL line and false; the
// caller then prints no figure for the measure.
bool check(const std::string& measure, const std::string& what, bool equal);

// The last line of a measure: "PASS <measure>: <what> <figure>, target <= 0.80,
// load 7.5" (FAIL when the median misses the target). Returns whether it passed.
bool verdict(const std::string& measure, const std::string& what, const Figure& f, Goal goal,
             double target);
// The same for a single value, such as a worst case or a memory peak:
// "PASS <measure>: 3.21 <unit>, target <= 4.00, load 7.5".
bool verdictValue(const std::string& measure, const std::string& unit, double value, Goal goal,
                  double target);
// A FAIL line for a measure that could not be taken at all.
void fail(const std::string& measure, const std::string& why);

// 1 when any measure failed, else 0: what main() returns.
int exitCode();

// ---- Processes and memory ----------------------------------------------------

// Runs a command (found on PATH) to its end and returns its wall time in
// seconds; stops the benchmark when it cannot start or exits non-zero.
double runCommand(const std::vector<std::string>& args);

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* field);
// Starts the peak resident memory (VmHWM) again from the current one.
void resetPeakMemory();

// ---- Files ----------------------------------------------------------------------

// VOND_BENCH_BYTES when set to a positive number, else `fallback`.
uint64_t benchBytes(uint64_t fallback);

// A fresh folder under the system's temporary folder ("<prefix>-XXXXXX").
std::filesystem::path makeTempFolder(const std::string& prefix);

// Incompressible bytes (xorshift), cheap to make; the same seed gives the same file.
void writeRandomFile(const std::filesystem::path& path, uint64_t bytes, uint64_t seed = 1);

// Writes back every dirty page of the file system that holds `path` and waits
// for it, so that a timed run does not pay for an earlier one's writes.
void flushFileSystem(const std::filesystem::path& path);

// A fast non-cryptographic digest (XXH3, 64 bits) of bytes fed in any pieces:
// it tells a lost, repeated or altered piece of a transfer, not an attack.
class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void update(const void* data, size_t n);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  uint64_t value() const;

 private:
  XXH3_state_s* state_;
};
uint64_t fileDigest(const std::filesystem::path& path);

}  // namespace vond::bench
