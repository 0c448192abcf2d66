#pragma once
// Percent-encoding of URL text, as UTF-8 bytes: the one place that escapes
// and unescapes URL text (form bodies, query values, file URLs included).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vond::platform {

// For one query value or path segment: everything but letters, digits and
// "-._~" is escaped, the reserved "!*'();:@&=+$,/?%#[]" included, so a Base64
// text or a file name survives as one value.
std::string urlEncodeComponent(std::string_view text);

// For the path of a file URL: as a component, with "/" kept.
std::string urlEncodePath(std::string_view path);

// For a whole URL: only characters that may not stand in a URL are escaped
// (space, quotes, "<>{}|\^`", "%", "[]", controls and non-ASCII bytes);
// reserved characters such as "?", "&", "=" and "/" stay as they are.
std::string urlEncodeIllegal(std::string_view text);

// "k1=v1&k2=v2" with keys and values encoded as components.
std::string urlEncodeForm(const std::vector<std::pair<std::string, std::string>>& fields);

// "%41" -> "A"; a "%" not followed by two hex digits stays as it is. "+" is
// not a space here.
std::string urlDecode(std::string_view text);

}  // namespace vond::platform
