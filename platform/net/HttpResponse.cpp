/*
 * Turns error codes into stable integers and fixed texts, and looks up reply headers by a linear,
 * case-insensitive scan in arrival order.
 */
#include "platform/net/HttpResponse.h"

#include <cctype>

namespace vond::platform {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  // Equal lengths are settled first, so the loop below can index both views with one counter.
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
  // can give.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

int httpErrorCode(HttpError e) { return static_cast<int>(e); }

const char* httpErrorName(HttpError e) {
  switch (e) {
    case HttpError::None: return "no error";
    case HttpError::ConnectionFailed: return "connection failed";
    case HttpError::TimedOut: return "timed out";
    case HttpError::TlsFailure: return "TLS failure";
    case HttpError::Cancelled: return "cancelled";
    case HttpError::BadUrl: return "bad URL";
    case HttpError::DisallowedScheme: return "scheme not allowed";
    case HttpError::TooManyRedirects: return "too many redirects";
    case HttpError::ReadError: return "cannot read the upload";
    case HttpError::WriteError: return "cannot write the download";
    case HttpError::Other: return "HTTP failure";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "HTTP failure";
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return {};
}

// Tells a header sent with an empty value from an absent one; header() returns "" for both.
bool HttpResponse::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return true;
  return false;
}

}  // namespace vond::platform
