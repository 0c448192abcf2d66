/*
 * Looks texts up by key in per-language string tables and fills in their placeholders. A lookup
 * picks the language, loads its table from disk on first use, and tries the default language's
 * table when the key is absent. The root, the language override and the loaded tables sit in one
 * shared object, and the helpers ending in Locked expect the caller to hold its mutex. Formatting
 * needs no lock: formatText parses a placeholder into a Directive, and render builds from it a
 * printf directive whose type matches the value really passed.
 */
#include "platform/core/Localized.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"

#ifndef VOND_SOURCE_RESOURCES
#define VOND_SOURCE_RESOURCES ""
#endif

namespace vond::platform {

namespace fs = std::filesystem;

namespace {

struct Tables {
  std::mutex mutex;
  fs::path root;  // empty: the default search
  std::string languageOverride;
  // A language whose file could not be read is kept as nullopt, so the read is not tried again
  // until setResourceRoot clears the map.
  std::map<std::string, std::optional<std::map<std::string, std::string>>> loaded;  // by language
};

Tables& tables() {
  static Tables t;
  return t;
}

fs::path executableDir() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL, so one byte of the buffer is held back for the one written
  // below.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return fs::path(buf).parent_path();
}

fs::path defaultRoot() {
  fs::path env = AppEnvironment::shared().resourceRoot();
  if (!env.empty()) return env;
  std::error_code ec;
  fs::path beside = executableDir() / "resources";
  // The folder counts only if it holds strings/; otherwise the search goes on to the path set at
  // compile time. The error_code overload keeps a failing check from throwing.
  if (fs::is_directory(beside / "strings", ec)) return beside;
  return fs::path(VOND_SOURCE_RESOURCES);
}

fs::path rootLocked(Tables& t) { return t.root.empty() ? defaultRoot() : t.root; }

std::string languageLocked(Tables& t) {
  std::string lang = t.languageOverride.empty() ? AppEnvironment::shared().language() : t.languageOverride;
  if (lang.empty()) return kDefaultLanguage;
  std::error_code ec;
  // A language without a file of its own becomes the default here, so currentLanguage() names the
  // table really in use.
  if (!fs::exists(rootLocked(t) / "strings" / (lang + ".strings"), ec)) return kDefaultLanguage;
  return lang;
}

// The returned pointer leads into t.loaded, whose nodes stay put when other languages are added
// but are destroyed by the clear() in setResourceRoot. Use it only while the lock is held.
const std::map<std::string, std::string>* tableLocked(Tables& t, const std::string& lang) {
  auto it = t.loaded.find(lang);
  if (it == t.loaded.end()) {
    fs::path file = rootLocked(t) / "strings" / (lang + ".strings");
    std::optional<std::map<std::string, std::string>> table;
    if (auto text = FileManager::readFile(file)) {
      table.emplace();
      // Entries arrive in file order, so the last of several equal keys wins.
      for (auto& [k, v] : parseStringsTable(*text)) table->insert_or_assign(k, v);
    } else {
      vlog("no string table at %s", file.c_str());
    }
    it = t.loaded.emplace(lang, std::move(table)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// cp is not range-checked here; the callers keep it below 0x110000. For U+4E2D the third branch
// emits E4 B8 AD: the top 4 bits, then 6, then 6.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ---- formatting ----

struct Directive {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;  // "", "l", "ll", "h", "hh", "z", "q"
  char conv = 0;
};

constexpr int kMaxWidth = 4096;  // a table entry cannot ask for huge output

// Width counts bytes, not characters: "é" takes two bytes, so width 4 adds two spaces. A '0' flag
// has no effect on text.
std::string pad(std::string s, const Directive& dir) {
  if (dir.width > 0 && static_cast<int>(s.size()) < dir.width) {
    size_t fill = static_cast<size_t>(dir.width) - s.size();
    if (dir.flags.find('-') != std::string::npos) {
      s.append(fill, ' ');
    } else {
      s.insert(0, fill, ' ');
    }
  }
  return s;
}

// The caller supplies the length modifier, because the one written in the text need not fit the
// value passed: "%5ld" is rebuilt as "%5lld" for a long long.
std::string printfDirective(const Directive& dir, const char* length, char conv) {
  std::string f = "%" + dir.flags;
  if (dir.width >= 0) f += std::to_string(dir.width);
  if (dir.precision >= 0) f += "." + std::to_string(dir.precision);
  f += length;
  f += conv;
  return f;
}

template <class T>
std::string cformat(const std::string& f, T v) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, f.c_str(), v);
  if (n < 0) return {};
  // snprintf returns the length the full text needs, so 512 or more means it was cut, and a second
  // pass writes into a buffer of n + 1 bytes.
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), v);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string render(const Directive& dir, const FormatArg* arg) {
  switch (dir.conv) {
    case '@':
    case 's': {
      std::string s = arg ? arg->asText() : std::string();
      // With "aé" (bytes 61 C3 A9) and precision 2, s[2] is a continuation byte, so cut drops to 1
      // and "a" remains.
      if (dir.precision >= 0 && static_cast<size_t>(dir.precision) < s.size()) {
        // Cut at a character boundary, never inside a UTF-8 sequence.
        size_t cut = static_cast<size_t>(dir.precision);
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
        s.resize(cut);
      }
      return pad(std::move(s), dir);
    }
    case 'd':
    case 'i':
      return cformat(printfDirective(dir, "ll", 'd'), arg ? arg->asInteger() : 0LL);
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return cformat(printfDirective(dir, "ll", dir.conv), arg ? arg->asUnsigned() : 0ULL);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      return cformat(printfDirective(dir, "", dir.conv), arg ? arg->asReal() : 0.0);
    case 'c': {
      long long v = arg ? arg->asInteger() : 0;
      std::string s;
      // Zero, negative and too large codes leave s empty, so only the padding is printed.
      if (v > 0 && v < 0x110000) appendUtf8(s, static_cast<uint32_t>(v));
      return pad(std::move(s), dir);
    }
    default:
      return {};
  }
}

}  // namespace

std::string FormatArg::asText() const {
  switch (kind_) {
    case Kind::Text: return text_;
    case Kind::Integer: return std::to_string(i_);
    case Kind::Unsigned: return std::to_string(u_);
    case Kind::Real: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", d_);
      return buf;
    }
  }
  return {};
}

long long FormatArg::asInteger() const {
  switch (kind_) {
    case Kind::Text: return std::strtoll(text_.c_str(), nullptr, 10);
    case Kind::Integer: return i_;
    case Kind::Unsigned: return static_cast<long long>(u_);
    case Kind::Real:
      // Only NaN differs from itself. Converting NaN or an out-of-range double to an integer is
      // undefined in C++, so NaN gives 0 and values from 9.2e18 on, just under 2^63, saturate.
      if (!(d_ == d_)) return 0;
      if (d_ >= 9.2e18) return LLONG_MAX;
      if (d_ <= -9.2e18) return LLONG_MIN;
      return static_cast<long long>(d_);
  }
  return 0;
}

unsigned long long FormatArg::asUnsigned() const {
  if (kind_ == Kind::Unsigned) return u_;
  if (kind_ == Kind::Text) return std::strtoull(text_.c_str(), nullptr, 10);
  // A negative number wraps modulo 2^64, so -1 under %x prints sixteen f digits.
  return static_cast<unsigned long long>(asInteger());
}

double FormatArg::asReal() const {
  switch (kind_) {
    case Kind::Text: return std::strtod(text_.c_str(), nullptr);
    case Kind::Integer: return static_cast<double>(i_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::Real: return d_;
  }
  return 0;
}

std::string formatText(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;  // the next argument of a placeholder without a position
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t p = i + 1;
    Directive dir;
    // An optional position "n$".
    std::optional<size_t> position;
    {
      size_t q = p;
      size_t n = 0;
      while (q < format.size() && format[q] >= '0' && format[q] <= '9' && n < 1000) n = n * 10 + (format[q++] - '0');
      if (q > p && q < format.size() && format[q] == '$' && n > 0) {
        position = n - 1;
        p = q + 1;
      }
    }
    while (p < format.size() && std::string_view("-+ #0'").find(format[p]) != std::string_view::npos) {
      if (format[p] != '\'') dir.flags += format[p];  // grouping is not offered
      ++p;
    }
    bool broken = false;
    auto readNumber = [&](int& into) {
      int n = 0;
      size_t start = p;
      while (p < format.size() && format[p] >= '0' && format[p] <= '9') {
        // Stop growing past the limit so a long run of digits cannot overflow.
        if (n <= kMaxWidth) n = n * 10 + (format[p] - '0');
        if (n > kMaxWidth) broken = true;
        ++p;
      }
      if (p > start) into = n;
      return p > start;
    };
    readNumber(dir.width);
    if (p < format.size() && format[p] == '.') {
      ++p;
      // A dot without digits means precision 0, as in printf, so "%.f" prints no decimals.
      dir.precision = 0;
      readNumber(dir.precision);
    }
    while (p < format.size() && std::string_view("hlqzjLt").find(format[p]) != std::string_view::npos) {
      dir.length += format[p++];
    }
    // broken is set by a width or precision above kMaxWidth, so "%99999d" comes out unchanged, as
    // does "%llld" with its three length letters.
    if (p >= format.size() || broken || dir.length.size() > 2) {
      // Unfinished or unreasonable: copied as it stands.
      out.append(format.substr(i, (p >= format.size() ? format.size() : p + 1) - i));
      i = p + 1;
      continue;
    }
    dir.conv = format[p];
    // A '*' width ends up here too: "%*d" copies "%*" and then "d" as plain text, and no argument
    // is read for the width.
    if (std::string_view("@sdiuxXofFeEgGc").find(dir.conv) == std::string_view::npos) {
      out.append(format.substr(i, p + 1 - i));
      i = p + 1;
      continue;
    }
    // A position leaves next alone: in "%2$@ %@" the second placeholder still takes args[0]. A
    // placeholder copied as text never gets here and so uses up no argument.
    size_t index = position ? *position : next++;
    const FormatArg* arg = index < args.size() ? &args[index] : nullptr;
    out += render(dir, arg);
    i = p + 1;
  }
  return out;
}

std::string formatText(std::string_view format, std::initializer_list<FormatArg> args) {
  return formatText(format, std::vector<FormatArg>(args));
}

std::string localized(const std::string& key) {
  Tables& t = tables();
  // The lock covers a possible file read and lasts until the text has been copied into the result.
  std::lock_guard<std::mutex> lock(t.mutex);
  std::string lang = languageLocked(t);
  if (const auto* table = tableLocked(t, lang)) {
    auto it = table->find(key);
    if (it != table->end()) return it->second;
  }
  if (lang != kDefaultLanguage) {
    if (const auto* table = tableLocked(t, kDefaultLanguage)) {
      auto it = table->find(key);
      if (it != table->end()) return it->second;
    }
  }
  return {};
}

std::string localizedFormat(const std::string& key, const std::vector<FormatArg>& args) {
  return formatText(localized(key), args);
}

std::string localizedFormat(const std::string& key, std::initializer_list<FormatArg> args) {
  return formatText(localized(key), std::vector<FormatArg>(args));
}

void setResourceRoot(const fs::path& root) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.root = root;
  // The cached tables came from the old root, misses included, so they must go under the same lock
  // that changes it.
  t.loaded.clear();
}

fs::path resourceRoot() {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  return rootLocked(t);
}

std::string currentLanguage() {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  return languageLocked(t);
}

void setLanguageForTests(const std::string& language) {
  Tables& t = tables();
  std::lock_guard<std::mutex> lock(t.mutex);
  // The loaded tables can stay, since they are keyed by language.
  t.languageOverride = language;
}

// Returns the entries in file order, duplicates kept. i is the one read position, shared by both
// lambdas and the entry loop, and it never passes text.size(), because substr(i, 2) would throw
// beyond that.
std::vector<std::pair<std::string, std::string>> parseStringsTable(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // UTF-8 byte-order mark
  auto skipSpace = [&] {
    for (;;) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
      if (text.substr(i, 2) == "/*") {
        size_t end = text.find("*/", i + 2);
        i = end == std::string_view::npos ? text.size() : end + 2;
      } else if (text.substr(i, 2) == "//") {
        size_t end = text.find('\n', i);
        i = end == std::string_view::npos ? text.size() : end + 1;
      } else {
        return;
      }
    }
  };
  auto quoted = [&](std::string& into) {
    if (i >= text.size() || text[i] != '"') return false;
    ++i;
    while (i < text.size() && text[i] != '"') {
      char c = text[i++];
      if (c != '\\' || i >= text.size()) {
        // A newline right after a backslash takes the escape path instead and is kept in the
        // string.
        if (c == '\n') return false;  // an unclosed string ends at the line
        into += c;
        continue;
      }
      char e = text[i++];
      switch (e) {
        case 'n': into += '\n'; break;
        case 't': into += '\t'; break;
        case 'r': into += '\r'; break;
        case 'u':
        case 'U': {
          uint32_t cp = 0;
          int digits = 0;
          while (digits < 4 && i < text.size()) {
            char h = text[i];
            int v = (h >= '0' && h <= '9') ? h - '0'
                    : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                    : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
            if (v < 0) break;
            cp = cp * 16 + static_cast<uint32_t>(v);
            ++i;
            ++digits;
          }
          if (digits == 4 && (cp < 0xD800 || cp > 0xDFFF)) appendUtf8(into, cp);
          break;
        }
        default: into += e; break;
      }
    }
    if (i >= text.size()) return false;
    ++i;
    return true;
  };
  while (true) {
    skipSpace();
    if (i >= text.size()) break;
    const size_t entryStart = i;
    std::string key, value;
    bool ok = quoted(key);
    if (ok) {
      skipSpace();
      ok = i < text.size() && text[i] == '=';
      if (ok) {
        ++i;
        skipSpace();
        ok = quoted(value);
      }
      if (ok) {
        skipSpace();
        ok = i < text.size() && text[i] == ';';
        if (ok) ++i;
      }
    }
    if (ok) {
      out.emplace_back(std::move(key), std::move(value));
    } else {
      // Go on with the line after the one the broken entry started on.
      size_t end = text.find('\n', entryStart);
      i = end == std::string_view::npos ? text.size() : end + 1;
    }
  }
  return out;
}

}  // namespace vond::platform
