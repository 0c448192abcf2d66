/*
 * Formats a diagnostic line, masks the registered secrets in it and hands it to a sink or to
 * standard error. One mutex guards the secrets and the sink and is released before output; a
 * second one is held while a line goes out. Masking comes first, so a sink sees only masked text.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace vond::platform {

namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> secrets;  // text, registration count
  std::function<void(const std::string&)> sink;
  std::mutex outMutex;  // keeps whole lines together
};

LogState& state() {
  static LogState* s = new LogState();  // outlives static destructors that log
  return *s;
}

std::string redactLocked(LogState& st, std::string line) {
  if (st.secrets.empty()) return line;
  // Longest first, so a secret that contains another is masked whole.
  std::vector<const std::string*> order;
  for (auto& [text, count] : st.secrets) order.push_back(&text);
  // With "ab" and "abcd" registered, "abcd" becomes "***"; taking the shorter one first would
  // leave "***cd".
  std::sort(order.begin(), order.end(),
            [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  for (const std::string* s : order) {
    size_t pos = 0;
    while ((pos = line.find(*s, pos)) != std::string::npos) {
      line.replace(pos, s->size(), "***");
      // Stepping over the mask ends the loop for a secret such as "*", which would otherwise be
      // found again in its own replacement.
      pos += 3;
    }
  }
  return line;
}

}  // namespace

void addLogSecret(const std::string& secret) {
  // An empty text would match at every position, and the masking loop would never end.
  if (secret.empty()) return;
  LogState& st = state();
  std::lock_guard<std::mutex> lock(st.mutex);
  for (auto& [text, count] : st.secrets) {
    if (text == secret) {
      ++count;
      return;
    }
  }
  st.secrets.emplace_back(secret, 1);
}

void removeLogSecret(const std::string& secret) {
  LogState& st = state();
  std::lock_guard<std::mutex> lock(st.mutex);
  for (auto it = st.secrets.begin(); it != st.secrets.end(); ++it) {
    if (it->first == secret) {
      // Two registrations need two removals. erase invalidates the iterator, so the loop must not
      // go on after it.
      if (--it->second == 0) st.secrets.erase(it);
      return;
    }
  }
}

void setLogSink(std::function<void(const std::string&)> sink) {
  LogState& st = state();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.sink = std::move(sink);
}

std::string redactLogSecrets(std::string line) {
  LogState& st = state();
  std::lock_guard<std::mutex> lock(st.mutex);
  return redactLocked(st, std::move(line));
}

void vlog(const char* fmt, ...) {
  if (!fmt) return;
  std::string line;
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  // This pass only measures, and it uses up its va_list, hence the copy.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n > 0) {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), fmt, ap);
    line.resize(static_cast<size_t>(n));
  }
  va_end(ap);

  LogState& st = state();
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    line = redactLocked(st, std::move(line));
    sink = st.sink;
  }
  // Still held while the sink runs, so a sink must not call vlog itself.
  std::lock_guard<std::mutex> out(st.outMutex);
  if (sink) {
    sink(line);
    return;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vond::platform
