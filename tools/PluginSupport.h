#pragma once
// Naming and field-order helpers shared by the protoc plugins (vond-protoc-gen
// and vond-crosscheck-gen): the cross-check code calls the generated classes,
// so both must derive the same names from a schema.
#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vond::plugin {

// "dir/appsvr.proto" -> "appsvr".
inline std::string baseName(const std::string& fileName) {
  std::string n = fileName;
  auto slash = n.find_last_of('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  if (n.size() > 6 && n.compare(n.size() - 6, 6, ".proto") == 0) n.resize(n.size() - 6);
  return n;
}

inline std::string upperFirst(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A field name in lower camel case ("file_list" and "fileList" give "fileList").
inline std::string lowerCamel(const std::string& name) {
  std::string out;
  bool up = false;
  for (char c : name) {
    if (c == '_') {
      up = !out.empty();
      continue;
    }
    if (up && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    up = false;
    out += c;
  }
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z')
    out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

// The fields of a message in field-number order (declaration order among equals).
inline std::vector<const google::protobuf::FieldDescriptor*> fieldsByNumber(
    const google::protobuf::Descriptor* d) {
  std::vector<const google::protobuf::FieldDescriptor*> out;
  for (int i = 0; i < d->field_count(); ++i) out.push_back(d->field(i));
  std::stable_sort(out.begin(), out.end(),
                   [](auto* a, auto* b) { return a->number() < b->number(); });
  return out;
}

}  // namespace vond::plugin
