/*
 * Holds the faults to inject, queued per request path, and a bounded log of requests. Faults on
 * one path are used in the order they were added, each for as many requests as its count says, and
 * take hands out one per call. Each class guards its data with its own mutex, so request threads
 * and control calls can overlap.
 */
#include "testsvc/Faults.h"

#include "testsvc/Wire.h"

namespace vond::testsvc {

namespace {
struct KindName {
  FaultKind kind;
  const char* name;
};
// Serves both lookups below; a kind left out here cannot be requested by name and is reported as
// "?".
constexpr KindName kKinds[] = {
    {FaultKind::Status, "status"},           {FaultKind::Empty, "empty"},
    {FaultKind::Garbage, "garbage"},         {FaultKind::Code, "code"},
    {FaultKind::RetMissing, "ret-missing"},  {FaultKind::RetShort, "ret-short"},
    {FaultKind::RetGarbage, "ret-garbage"},  {FaultKind::Close, "close"},
    {FaultKind::Stall, "stall"},             {FaultKind::DropLast, "drop-last"},
    {FaultKind::Short, "short"},             {FaultKind::Long, "long"},
    {FaultKind::Body, "body"},
};
}  // namespace

std::optional<FaultKind> faultKindFromName(const std::string& name) {
  for (const auto& k : kKinds)
    if (name == k.name) return k.kind;
  return std::nullopt;
}

const char* faultKindName(FaultKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.name;
  return "?";
}

void FaultTable::add(const std::string& path, Fault fault) {
  std::lock_guard lock(mu_);
  // A fault with no uses left would otherwise be handed out once, since take counts down after
  // copying.
  if (fault.remaining > 0) faults_[path].push_back(fault);
}

void FaultTable::clear() {
  std::lock_guard lock(mu_);
  faults_.clear();
}

std::optional<Fault> FaultTable::take(const std::string& path) {
  std::lock_guard lock(mu_);
  auto it = faults_.find(path);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  // Copied before the countdown, so the caller sees the count including this use. With remaining
  // 2, the first take returns 2 and the second returns 1 and removes the entry.
  Fault f = it->second.front();
  if (--it->second.front().remaining <= 0) it->second.pop_front();
  if (it->second.empty()) faults_.erase(it);
  return f;
}

void RequestLog::add(LogEntry e) {
  std::lock_guard lock(mu_);
  e.seq = next_++;
  entries_.push_back(std::move(e));
  while (entries_.size() > kMaxEntries) entries_.pop_front();
}

void RequestLog::clear() {
  std::lock_guard lock(mu_);
  // Numbering goes on after a clear, so old and new entries cannot share a number.
  entries_.clear();
}

std::string RequestLog::text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const auto& e : entries_) {
    std::string headers;
    for (const auto& [k, v] : e.headers) {
      if (!headers.empty()) headers.push_back('\x1f');
      headers += k + ": " + v;
    }
    out += std::to_string(e.seq) + '\t' + escapeField(e.server) + '\t' + escapeField(e.method) +
           '\t' + escapeField(e.path) + '\t' + escapeField(e.query) + '\t' + escapeField(e.type) +
           '\t' + std::to_string(e.status) + '\t' + (e.code == LogEntry::kNoCode ? std::string() : std::to_string(e.code)) + '\t' +
           escapeField(e.fault) + '\t' + escapeField(e.fields) + '\t' + escapeField(headers) + '\n';
  }
  return out;
}

}  // namespace vond::testsvc
