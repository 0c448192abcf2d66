#pragma once
// User-visible texts by key from the string tables in resources/strings/
// ("<lang>.strings", one per language, chosen from the environment's language
// and falling back to the default table), and a printf-like formatter that
// never misbehaves when a text's placeholders and its arguments disagree.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vond::platform {

// One argument of a format: text (for %@ and %s) or a number.
class FormatArg {
 public:
  enum class Kind { Text, Integer, Unsigned, Real };
  FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
  FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
  FormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
  FormatArg(int v) : kind_(Kind::Integer), i_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), i_(v) {}
  FormatArg(long long v) : kind_(Kind::Integer), i_(v) {}
  FormatArg(unsigned v) : kind_(Kind::Unsigned), u_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::Unsigned), u_(v) {}
  FormatArg(unsigned long long v) : kind_(Kind::Unsigned), u_(v) {}
  FormatArg(double v) : kind_(Kind::Real), d_(v) {}
  FormatArg(float v) : kind_(Kind::Real), d_(v) {}

  Kind kind() const { return kind_; }
  std::string asText() const;
  long long asInteger() const;
  unsigned long long asUnsigned() const;
  double asReal() const;

 private:
  Kind kind_;
  std::string text_;
  long long i_ = 0;
  unsigned long long u_ = 0;
  double d_ = 0;
};

// The text of `key` in the current language's table, else in the default
// table, else "".
std::string localized(const std::string& key);
// localized(key) used as a format.
std::string localizedFormat(const std::string& key, std::initializer_list<FormatArg> args);
std::string localizedFormat(const std::string& key, const std::vector<FormatArg>& args);

// printf-like: %@ %s %d %i %u %ld %lld %lu %llu %x %X %f %.2f %e %g %c %% with
// flags, width, precision and "%1$@" positions. A placeholder without an
// argument prints nothing (a number prints 0), an argument of the other
// kind is converted, extra arguments are ignored, a broken placeholder is
// copied as it stands.
std::string formatText(std::string_view format, std::initializer_list<FormatArg> args);
std::string formatText(std::string_view format, const std::vector<FormatArg>& args);

// The folder holding strings/ (and images/); by default VOND_RESOURCES, else
// resources/ beside the executable, else the source tree's resources/.
void setResourceRoot(const std::filesystem::path& root);
std::filesystem::path resourceRoot();
// The language whose table is used ("zh" or "en"), and a way to choose one
// (tests; "" goes back to the environment's choice).
std::string currentLanguage();
void setLanguageForTests(const std::string& language);
constexpr const char* kDefaultLanguage = "zh";

// Parses a table: lines of "key" = "value"; with \" \\ \n \t \uXXXX escapes
// and /* */ or // comments. Malformed entries are skipped.
std::vector<std::pair<std::string, std::string>> parseStringsTable(std::string_view text);

}  // namespace vond::platform
