/*
 * Converts between PlistValue trees and libplist nodes, and through them to and from XML text and
 * files. Reading parses the bytes into nodes, copies them with fromNode and frees them; writing
 * builds nodes with toNode, prints them as XML and frees them. Nodes never leave this code, so
 * callers deal only with plain values.
 */
#include "platform/core/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <plist/plist.h>

#include "platform/core/FileManager.h"

namespace vond::platform {

namespace {

using namespace std::chrono;

// libplist counts dates from 1 January 2001.
constexpr int64_t kAppleEpochOffset = 978307200;

// Recurses through arrays and dictionaries. The caller owns the returned node until it is added to
// a parent, which takes it over, so freeing the root frees the whole tree.
plist_t toNode(const PlistValue& v) {
  struct Visitor {
    plist_t operator()(const std::string& s) const { return plist_new_string(s.c_str()); }
    // A negative number is passed on as its 64-bit pattern; the cast in fromNode is the inverse.
    plist_t operator()(int64_t i) const { return plist_new_uint(static_cast<uint64_t>(i)); }
    plist_t operator()(bool b) const { return plist_new_bool(b ? 1 : 0); }
    plist_t operator()(double d) const { return plist_new_real(d); }
    plist_t operator()(const PlistDate& d) const {
      int64_t us = duration_cast<microseconds>(d.time.time_since_epoch()).count() - kAppleEpochOffset * 1000000;
      int64_t sec = us / 1000000, usec = us % 1000000;
      // Division rounds toward zero, but the microseconds must not be negative. For 1.5 s before
      // the 2001 epoch, us is -1500000, which gives sec -1 and usec -500000, corrected here to -2
      // and 500000.
      if (usec < 0) {
        usec += 1000000;
        sec -= 1;
      }
      // libplist takes the seconds as int32_t, so a date more than about 68 years from 2001 is
      // pinned to the nearest limit instead of wrapping.
      sec = std::clamp<int64_t>(sec, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec));
    }
    plist_t operator()(const PlistData& d) const { return plist_new_data(d.bytes.data(), d.bytes.size()); }
    plist_t operator()(const PlistValue::Array& a) const {
      plist_t n = plist_new_array();
      for (const PlistValue& e : a) plist_array_append_item(n, toNode(e));
      return n;
    }
    plist_t operator()(const PlistValue::Dict& d) const {
      plist_t n = plist_new_dict();
      for (const auto& [k, e] : d) plist_dict_set_item(n, k.c_str(), toNode(e));
      return n;
    }
  };
  return std::visit(Visitor{}, v.storage());
}

std::optional<PlistValue> fromNode(plist_t n, int depth) {
  // The root has depth 0, so 64 levels below it are accepted. The limit bounds the recursion, and
  // a deeper tree is refused as a whole.
  if (!n || depth > 64) return std::nullopt;
  switch (plist_get_node_type(n)) {
    case PLIST_STRING: {
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(n, &len);
      // The pointer leads into the node, so the text is copied to outlive plist_free.
      return PlistValue(std::string(s ? s : "", s ? len : 0));
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(n, &u);
      return PlistValue(static_cast<int64_t>(u));
    }
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(n, &b);
      return PlistValue(b != 0);
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(n, &d);
      return PlistValue(d);
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(n, &sec, &usec);
      int64_t us = (static_cast<int64_t>(sec) + kAppleEpochOffset) * 1000000 + usec;
      return PlistValue(PlistDate{system_clock::time_point(duration_cast<system_clock::duration>(microseconds(us)))});
    }
    case PLIST_DATA: {
      uint64_t len = 0;
      const char* d = plist_get_data_ptr(n, &len);
      return PlistValue(PlistData{std::string(d ? d : "", d ? len : 0)});
    }
    case PLIST_ARRAY: {
      PlistValue::Array a;
      uint32_t count = plist_array_get_size(n);
      for (uint32_t i = 0; i < count; ++i) {
        auto e = fromNode(plist_array_get_item(n, i), depth + 1);
        // One unreadable element fails the whole tree; leaving it out would shift the indexes of
        // those after it.
        if (!e) return std::nullopt;
        a.push_back(std::move(*e));
      }
      return PlistValue(std::move(a));
    }
    case PLIST_DICT: {
      PlistValue::Dict d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(n, &it);
      if (!it) return PlistValue(std::move(d));
      for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(n, it, &key, &val);
        // A null value marks the end of the dictionary. libplist allocates the key for the caller,
        // so it is freed on this path as well as after the copy below.
        if (!val) {
          std::free(key);
          break;
        }
        auto e = fromNode(val, depth + 1);
        std::string k = key ? key : "";
        std::free(key);
        if (!e) {
          // The iterator also belongs to the caller and must be freed before this early return.
          std::free(it);
          return std::nullopt;
        }
        d.insert_or_assign(std::move(k), std::move(*e));
      }
      std::free(it);
      return PlistValue(std::move(d));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

const PlistValue* PlistValue::find(const std::string& key) const {
  const Dict* d = get<Dict>();
  if (!d) return nullptr;
  auto it = d->find(key);
  return it == d->end() ? nullptr : &it->second;
}

std::optional<PlistValue> parsePropertyList(std::string_view bytes) {
  // libplist takes the length as uint32_t, and a larger size would be cut by the cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  // XML only. XML text never holds a NUL, and libplist aborts on a string or
  // key with one inside, which the binary form could carry.
  if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
  // plist_from_memory detects the format from the data, so the binary form has to be turned away
  // before the call.
  if (bytes.substr(0, 6) == "bplist") return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  auto v = fromNode(root, 0);
  plist_free(root);
  return v;
}

std::optional<PlistValue> readPropertyList(const std::filesystem::path& file) {
  auto bytes = FileManager::readFile(file);
  if (!bytes) return std::nullopt;
  return parsePropertyList(*bytes);
}

std::string propertyListXml(const PlistValue& value) {
  plist_t root = toNode(value);
  char* xml = nullptr;
  uint32_t len = 0;
  plist_to_xml(root, &xml, &len);
  std::string out(xml ? xml : "", xml ? len : 0);
  plist_to_xml_free(xml);
  plist_free(root);
  return out;
}

bool writePropertyList(const std::filesystem::path& file, const PlistValue& value) {
  std::string xml = propertyListXml(value);
  // Empty text means libplist produced no XML; stopping here keeps an existing file from being
  // replaced by an empty one.
  if (xml.empty()) return false;
  return FileManager::writeAtomically(file, xml);
}

}  // namespace vond::platform
