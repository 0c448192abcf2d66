#pragma once
// Diagnostic lines: plain, unlevelled, one per call, to standard error.
// Registered secrets (passwords, their digests, session ids, transfer
// tickets) are masked as "***" in every line before it leaves the process.
#include <functional>
#include <string>

namespace vond::platform {

void vlog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

void addLogSecret(const std::string& secret);
void removeLogSecret(const std::string& secret);

// Tests capture lines here; nullptr restores standard error.
void setLogSink(std::function<void(const std::string&)> sink);

// The masking vlog applies, for callers that show or store text elsewhere.
std::string redactLogSecrets(std::string line);

}  // namespace vond::platform
