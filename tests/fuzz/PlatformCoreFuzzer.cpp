// Text that comes from outside or from the string tables, through the parsers
// and the formatter: none may crash, hang or read out of bounds.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateFormatter.h"
#include "platform/core/Digest.h"
#include "platform/core/Localized.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafePath.h"
#include "platform/core/UrlEncoding.h"

using namespace vond::platform;

// Feeds one input to each parser in turn and traps where a promised round trip fails; the other
// results are dropped, since those calls are watched only for crashes and hangs. The steps share
// just the input view and the arguments.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  const std::vector<FormatArg> args = {FormatArg("text"), FormatArg(42), FormatArg(-1.5), FormatArg("中文")};
  (void)formatText(in, args);
  (void)formatText(in, std::vector<FormatArg>{});
  for (auto& [key, value] : parseStringsTable(in)) (void)formatText(value, args);

  if (auto plist = parsePropertyList(in)) {
    auto again = parsePropertyList(propertyListXml(*plist));
    (void)again;
  }
  if (auto bytes = base64Decode(in)) {
    if (base64Decode(base64Encode(*bytes)) != bytes) __builtin_trap();
  }
  // Arbitrary bytes, NUL and "%" included, must survive escaping.
  if (urlDecode(urlEncodeComponent(in)) != in) __builtin_trap();
  (void)urlEncodeIllegal(in);
  // The fixed time makes a finding depend on the input alone.
  if (size < 256) (void)formatDate(in, std::chrono::system_clock::time_point(std::chrono::seconds(1356912000)));
  if (auto p = safeJoin("/nonexistent-root", in)) {
    // A joined path must be a direct child of the root, so ".." or a nested name must be refused.
    if (p->parent_path() != "/nonexistent-root") __builtin_trap();
  }
  return 0;
}
