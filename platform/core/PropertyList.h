#pragma once
// Property lists (libplist): a small value tree and its XML file form.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vond::platform {

struct PlistDate {
  std::chrono::system_clock::time_point time;
  bool operator==(const PlistDate&) const = default;
};
struct PlistData {
  std::string bytes;
  bool operator==(const PlistData&) const = default;
};

class PlistValue {
 public:
  using Array = std::vector<PlistValue>;
  using Dict = std::map<std::string, PlistValue>;
  using Storage = std::variant<std::string, int64_t, bool, double, PlistDate, PlistData, Array, Dict>;

  PlistValue() : v_(Dict{}) {}  // an empty dictionary
  PlistValue(std::string s) : v_(std::move(s)) {}
  PlistValue(const char* s) : v_(std::string(s)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  PlistValue(T i) : v_(static_cast<int64_t>(i)) {}
  PlistValue(bool b) : v_(b) {}
  PlistValue(double d) : v_(d) {}
  PlistValue(PlistDate d) : v_(d) {}
  PlistValue(PlistData d) : v_(std::move(d)) {}
  PlistValue(Array a) : v_(std::move(a)) {}
  PlistValue(Dict d) : v_(std::move(d)) {}

  template <class T> bool is() const { return std::holds_alternative<T>(v_); }
  template <class T> const T* get() const { return std::get_if<T>(&v_); }
  template <class T> T* get() { return std::get_if<T>(&v_); }

  const Storage& storage() const { return v_; }
  Storage& storage() { return v_; }

  // Dictionary lookup; nullptr when this is no dictionary or the key is absent.
  const PlistValue* find(const std::string& key) const;

  bool operator==(const PlistValue& o) const { return v_ == o.v_; }

 private:
  Storage v_;
};

// Parses an XML property list; nullopt when it cannot be read (the binary
// form included).
std::optional<PlistValue> parsePropertyList(std::string_view bytes);
std::optional<PlistValue> readPropertyList(const std::filesystem::path& file);
std::string propertyListXml(const PlistValue& value);
// XML form, written atomically (temporary file, fsync, rename).
bool writePropertyList(const std::filesystem::path& file, const PlistValue& value);

}  // namespace vond::platform
