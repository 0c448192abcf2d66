// protoc plugin that writes the message and builder classes of one schema file
// (<name>.msg.h and <name>.msg.cpp) against the runtime in messages/.
//
// Only a small part of proto2 is accepted: string, int32, int64, bool and
// message fields, labelled required, optional or repeated, with message types
// of the same file or of a file it imports. Anything else is refused with an
// error naming the file and the element, so the schema cannot drift silently.
#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/compiler/plugin.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/PluginSupport.h"

namespace pb = google::protobuf;

namespace {

using vond::plugin::baseName;
using vond::plugin::upperFirst;

std::string rootName(const pb::FileDescriptor* file) {
  return upperFirst(baseName(file->name())) + "Root";
}

// Field name in lower camel case ("file_list" and "fileList" give "fileList").
std::string fieldName(const pb::FieldDescriptor* f) { return vond::plugin::lowerCamel(f->name()); }

const std::set<std::string>& reservedNames() {
  static const std::set<std::string> names = {
      // C++ keywords that could be field names
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
      "const", "constexpr", "continue", "default", "delete", "do", "double", "else", "enum",
      "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
      "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or",
      "private", "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
      "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typeid",
      "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while", "concept",
      "requires", "co_await", "co_return", "co_yield", "char8_t",
      // operations of the message and builder bases
      "build", "buildPartial", "clear", "clone", "result", "setResult", "builder", "data",
      "defaultInstance", "isInitialized", "serializedSize", "serializeToArray", "typeName",
      "unknownFields", "mergeFrom", "self"};
  return names;
}

enum class Kind { String, Int32, Int64, Bool, Message };

struct Field {
  const pb::FieldDescriptor* d;
  std::string name;  // F
  std::string cap;   // C
  Kind kind;
  bool repeated;
  bool required;
  int hasIndex;      // bit of the has-flags, singular fields only
  std::string type;  // message type name
  uint32_t tag;
};

uint32_t wireType(Kind k) { return (k == Kind::String || k == Kind::Message) ? 2 : 0; }

std::string tagBytes(uint32_t tag) {
  std::ostringstream o;
  do {
    uint32_t b = tag & 0x7F;
    tag >>= 7;
    if (tag) b |= 0x80;
    o << "*p++ = 0x" << std::hex << b << std::dec << "; ";
  } while (tag);
  return o.str();
}

size_t tagSize(uint32_t tag) {
  size_t n = 1;
  while (tag >= 0x80) {
    tag >>= 7;
    ++n;
  }
  return n;
}

std::string scalarType(Kind k) {
  switch (k) {
    case Kind::String:
      return "std::string";
    case Kind::Int32:
      return "int32_t";
    case Kind::Int64:
      return "int64_t";
    case Kind::Bool:
      return "bool";
    default:
      return "";
  }
}

std::string ptrType(const std::string& t) { return "std::shared_ptr<const " + t + ">"; }

std::string elemType(const Field& f) {
  return f.kind == Kind::Message ? ptrType(f.type) : "std::string";
}

std::string listType(const Field& f) { return "std::vector<" + elemType(f) + ">"; }

class Generator : public pb::compiler::CodeGenerator {
 public:
  bool Generate(const pb::FileDescriptor* file, const std::string& parameter,
                pb::compiler::GeneratorContext* context, std::string* error) const override;

 private:
  bool check(const pb::FileDescriptor* file, std::string* error) const;
  std::vector<Field> fields(const pb::Descriptor* m) const;
  bool needsCheck(const pb::Descriptor* m) const;
  std::string header(const pb::FileDescriptor* file) const;
  std::string source(const pb::FileDescriptor* file) const;
  void messageClass(std::ostringstream& o, const pb::Descriptor* m) const;
  void builderClass(std::ostringstream& o, const pb::Descriptor* m) const;
  void messageInline(std::ostringstream& o, const pb::Descriptor* m) const;
  void messageSource(std::ostringstream& o, const pb::Descriptor* m) const;
  void builderSource(std::ostringstream& o, const pb::Descriptor* m) const;
};

bool fail(std::string* error, const std::string& where, const std::string& what) {
  *error = where + ": " + what +
           " is not supported by the message generator (only proto2 string, "
           "int32, int64, bool and message fields, required/optional/repeated, without defaults, "
           "packing, nesting, enums or extensions)";
  return false;
}

bool Generator::check(const pb::FileDescriptor* file, std::string* error) const {
  pb::FileDescriptorProto proto;
  file->CopyTo(&proto);
  if (proto.has_syntax() && proto.syntax() != "proto2")
    return fail(error, file->name(), "syntax " + proto.syntax());
  if (file->enum_type_count() > 0)
    return fail(error, file->name(), "enum " + file->enum_type(0)->name());
  if (file->extension_count() > 0)
    return fail(error, file->name(), "extension " + file->extension(0)->name());
  if (file->service_count() > 0)
    return fail(error, file->name(), "service " + file->service(0)->name());
  for (int i = 0; i < file->message_type_count(); ++i) {
    const pb::Descriptor* m = file->message_type(i);
    const std::string where = file->name() + ": message " + m->name();
    for (int j = 0; j < m->field_count(); ++j)
      if (m->field(j)->type() == pb::FieldDescriptor::TYPE_GROUP)
        return fail(error, where + " field " + m->field(j)->name(), "group");
    if (m->nested_type_count() > 0)
      return fail(error, where, "nested type " + m->nested_type(0)->name());
    if (m->enum_type_count() > 0)
      return fail(error, where, "nested enum " + m->enum_type(0)->name());
    if (m->extension_count() > 0) return fail(error, where, "extension " + m->extension(0)->name());
    if (m->extension_range_count() > 0) return fail(error, where, "extension range");
    if (m->oneof_decl_count() > 0) return fail(error, where, "oneof " + m->oneof_decl(0)->name());
    std::set<std::string> seen;
    for (int j = 0; j < m->field_count(); ++j) {
      const pb::FieldDescriptor* f = m->field(j);
      const std::string fw = where + " field " + f->name();
      switch (f->type()) {
        case pb::FieldDescriptor::TYPE_STRING:
        case pb::FieldDescriptor::TYPE_INT32:
        case pb::FieldDescriptor::TYPE_INT64:
        case pb::FieldDescriptor::TYPE_BOOL:
          break;
        case pb::FieldDescriptor::TYPE_MESSAGE: {
          const pb::FileDescriptor* tf = f->message_type()->file();
          bool ok = tf == file;
          for (int k = 0; k < file->dependency_count(); ++k) ok = ok || file->dependency(k) == tf;
          if (!ok) return fail(error, fw, "a message type of a file not imported directly");
          break;
        }
        default:
          return fail(error, fw, std::string("field type ") + f->type_name());
      }
      if (f->is_repeated() && f->type() != pb::FieldDescriptor::TYPE_STRING &&
          f->type() != pb::FieldDescriptor::TYPE_MESSAGE)
        return fail(error, fw, "repeated scalar of a type other than string");
      if (f->has_default_value()) return fail(error, fw, "explicit default value");
      if (f->options().has_packed()) return fail(error, fw, "packed option");
      const std::string n = fieldName(f);
      if (reservedNames().count(n)) {
        *error =
            fw + ": field name \"" + n + "\" clashes with a C++ keyword or a message operation";
        return false;
      }
      if (!seen.insert(n).second) {
        *error = fw + ": two fields map to the name \"" + n + "\"";
        return false;
      }
    }
  }
  return true;
}

std::vector<Field> Generator::fields(const pb::Descriptor* m) const {
  std::vector<Field> out;
  int has = 0;
  for (const auto* d : vond::plugin::fieldsByNumber(m)) {
    Field f;
    f.d = d;
    f.name = fieldName(d);
    f.cap = upperFirst(f.name);
    switch (d->type()) {
      case pb::FieldDescriptor::TYPE_STRING:
        f.kind = Kind::String;
        break;
      case pb::FieldDescriptor::TYPE_INT32:
        f.kind = Kind::Int32;
        break;
      case pb::FieldDescriptor::TYPE_INT64:
        f.kind = Kind::Int64;
        break;
      case pb::FieldDescriptor::TYPE_BOOL:
        f.kind = Kind::Bool;
        break;
      default:
        f.kind = Kind::Message;
        f.type = d->message_type()->name();
        break;
    }
    f.repeated = d->is_repeated();
    f.required = d->is_required();
    f.hasIndex = f.repeated ? -1 : has++;
    f.tag = (static_cast<uint32_t>(d->number()) << 3) | wireType(f.kind);
    out.push_back(f);
  }
  return out;
}

// Whether a field of this type takes part in the enclosing message's
// required-field check: the type has required fields, or holds (at any depth)
// a message field whose type has them.
bool Generator::needsCheck(const pb::Descriptor* m) const {
  std::set<const pb::Descriptor*> seen;
  std::vector<const pb::Descriptor*> todo{m};
  while (!todo.empty()) {
    const pb::Descriptor* d = todo.back();
    todo.pop_back();
    if (!seen.insert(d).second) continue;
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      if (f->is_required()) return true;
      if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) todo.push_back(f->message_type());
    }
  }
  return false;
}

std::string hasBit(const Field& f) {
  return "(has_[" + std::to_string(f.hasIndex / 32) + "] & 0x" + [&] {
    std::ostringstream o;
    o << std::hex << (1u << (f.hasIndex % 32)) << "u";
    return o.str();
  }() + ")";
}

std::string hasWord(const Field& f) { return "has_[" + std::to_string(f.hasIndex / 32) + "]"; }

std::string hasMask(const Field& f) {
  std::ostringstream o;
  o << "0x" << std::hex << (1u << (f.hasIndex % 32)) << "u";
  return o.str();
}

// The singular text fields of a message type, which an encoding reads
// through their pointers.
std::vector<std::string> textFields(const pb::Descriptor* m) {
  std::vector<std::string> out;
  for (int i = 0; i < m->field_count(); ++i) {
    const auto* d = m->field(i);
    if (!d->is_repeated() && d->type() == pb::FieldDescriptor::TYPE_STRING)
      out.push_back(fieldName(d));
  }
  return out;
}

void Generator::messageClass(std::ostringstream& o, const pb::Descriptor* m) const {
  const std::string M = m->name();
  const auto fs = fields(m);
  int singular = 0;
  for (const auto& f : fs) singular += f.repeated ? 0 : 1;
  o << "class " << M << " final : public GeneratedMessageT<" << M << ", " << M << "_Builder> {\n"
    << "public:\n";
  for (const auto& f : fs) {
    if (f.repeated) continue;
    o << "    bool has" << f.cap << "() const noexcept { return " << hasBit(f) << " != 0; }\n";
    if (f.kind == Kind::Bool)
      o << "    bool " << f.name << "() const noexcept { return " << f.name << "_; }\n";
  }
  o << "    " << M << "() noexcept = default;\n"
    << "    ~" << M << "() override = default;\n"
    << "    static const " << ptrType(M) << "& defaultInstance();\n";
  for (const auto& f : fs) {
    if (!f.repeated) continue;
    o << "    const " << listType(f) << "* " << f.name << "List() const noexcept { return "
      << f.name << "_ ? &*" << f.name << "_ : nullptr; }\n";
    if (f.kind == Kind::Message)
      o << "    " << ptrType(f.type) << " " << f.name << "AtIndex(int32_t index) const;\n";
    else
      o << "    const std::string* " << f.name << "AtIndex(int32_t index) const noexcept;\n";
  }
  o << "    bool isInitialized() const override;\n"
    << "    int32_t serializedSize() const override;\n"
    << "    uint8_t* serializeToArray(uint8_t* p) const override;\n"
    << "    const char* typeName() const noexcept override { return \"" << M << "\"; }\n";
  for (const auto& f : fs) {
    if (f.repeated || f.kind == Kind::Bool) continue;
    if (f.kind == Kind::Message)
      o << "    const " << ptrType(f.type) << "& " << f.name << "() const noexcept;\n";
    else if (f.kind == Kind::String)
      o << "    const std::string& " << f.name << "() const noexcept { return " << f.name
        << "_; }\n";
    else
      o << "    " << scalarType(f.kind) << " " << f.name << "() const noexcept { return " << f.name
        << "_; }\n";
  }
  o << "\n    // Used by the runtime and the builders.\n"
    << "    static uint32_t internalMergeFromStream(" << M << "& m, CodedInputStream& in);\n"
    << "    static void internalMerge(" << M << "& m, const " << M << "& other);\n";
  if (const auto texts = textFields(m); !texts.empty()) {
    // A list's encoding calls it a few elements ahead, so that the bytes of
    // their texts (each behind its own pointer) arrive before they are copied.
    o << "    void internalPrefetchTexts() const noexcept {";
    for (const auto& t : texts) o << " __builtin_prefetch(" << t << "_.data());";
    o << " }\n";
  }
  o << "\nprivate:\n"
    << "    friend class " << M << "_Builder;\n";
  for (const auto& f : fs) {
    if (f.repeated) {
      o << "    " << listType(f) << "& mutable" << f.cap << "List() { if (!" << f.name << "_) "
        << f.name << "_.emplace(); return *" << f.name << "_; }\n"
        << "    void setMutable" << f.cap << "List(std::optional<" << listType(f) << "> v) { "
        << f.name << "_ = std::move(v); }\n";
      continue;
    }
    o << "    void setHas" << f.cap << "(bool v) noexcept { if (v) " << hasWord(f)
      << " |= " << hasMask(f) << "; else " << hasWord(f) << " &= ~" << hasMask(f) << "; }\n";
    if (f.kind == Kind::Message)
      o << "    void set" << f.cap << "(" << ptrType(f.type) << " v) noexcept { " << f.name
        << "_ = std::move(v); }\n";
    else if (f.kind == Kind::String)
      o << "    void set" << f.cap << "(std::string v) noexcept { " << f.name
        << "_ = std::move(v); }\n";
    else
      o << "    void set" << f.cap << "(" << scalarType(f.kind) << " v) noexcept { " << f.name
        << "_ = v; }\n";
    if (f.kind == Kind::Message)
      o << "    static void internalMerge" << f.cap << "(" << M << "& m, const " << ptrType(f.type)
        << "& v);\n";
  }
  if (singular > 0) o << "    uint32_t has_[" << (singular + 31) / 32 << "] = {};\n";
  // Declared before the lists, so released after them (RecordBlock.h).
  for (const auto& f : fs)
    if (f.repeated && f.kind == Kind::Message)
      o << "    RecordBlockHold " << f.name
        << "_records_;  // the decoded records' block\n";
  for (const auto& f : fs) {
    if (f.repeated)
      o << "    std::optional<" << listType(f) << "> " << f.name << "_;\n";
    else if (f.kind == Kind::Message)
      o << "    " << ptrType(f.type) << " " << f.name << "_;  // nullptr: the default instance\n";
    else if (f.kind == Kind::String)
      o << "    std::string " << f.name << "_;\n";
    else
      o << "    " << scalarType(f.kind) << " " << f.name
        << "_ = " << (f.kind == Kind::Bool ? "false" : "0") << ";\n";
  }
  o << "};\n\n";
}

void Generator::builderClass(std::ostringstream& o, const pb::Descriptor* m) const {
  const std::string M = m->name();
  const std::string B = M + "_Builder";
  const auto fs = fields(m);
  o << "class " << B << " final : public GeneratedBuilder<" << M << ", " << B << "> {\n"
    << "public:\n"
    << "    " << B << "() = default;\n";
  for (const auto& f : fs) {
    if (f.repeated) {
      const std::string L = listType(f), E = elemType(f);
      o << "    const " << L << "& " << f.name << "List() const noexcept;\n";
      if (f.kind == Kind::Message)
        o << "    " << E << " " << f.name << "AtIndex(int32_t index) const;\n";
      else
        o << "    const std::string* " << f.name << "AtIndex(int32_t index) const noexcept;\n";
      o << "    " << B << "& replace" << f.cap << "AtIndex(int32_t index, " << E << " value);\n";
      if (f.kind == Kind::Message) {
        o << "    " << B << "& addAll" << f.cap << "(const " << L << "& values);\n"
          << "    " << B << "& clear" << f.cap << "List();\n"
          << "    " << B << "& add" << f.cap << "(" << E << " value);\n";
      } else {
        o << "    " << B << "& add" << f.cap << "(" << E << " value);\n"
          << "    " << B << "& addAll" << f.cap << "(const " << L << "& values);\n"
          << "    " << B << "& clear" << f.cap << "List();\n";
      }
      continue;
    }
    o << "    bool has" << f.cap << "() const noexcept { return result_ && result_->has" << f.cap
      << "(); }\n";
    switch (f.kind) {
      case Kind::String:
        o << "    const std::string& " << f.name << "() const noexcept { return result_ ? result_->"
          << f.name << "() : internalEmptyString(); }\n"
          << "    " << B << "& set" << f.cap << "(std::string value) {\n"
          << "        if (result_) { result_->setHas" << f.cap << "(true); result_->" << f.name
          << "_ = std::move(value); }\n        return *this;\n    }\n"
          << "    " << B << "& clear" << f.cap << "() {\n"
          << "        if (result_) { result_->setHas" << f.cap << "(false); result_->" << f.name
          << "_.clear(); }\n        return *this;\n    }\n";
        break;
      case Kind::Int32:
      case Kind::Int64:
      case Kind::Bool: {
        const std::string T = scalarType(f.kind), zero = f.kind == Kind::Bool ? "false" : "0";
        o << "    " << T << " " << f.name << "() const noexcept { return result_ ? result_->"
          << f.name << "() : " << zero << "; }\n"
          << "    " << B << "& set" << f.cap << "(" << T << " value) noexcept {\n"
          << "        if (result_) { result_->setHas" << f.cap << "(true); result_->" << f.name
          << "_ = value; }\n        return *this;\n    }\n"
          << "    " << B << "& clear" << f.cap << "() noexcept {\n"
          << "        if (result_) { result_->setHas" << f.cap << "(false); result_->" << f.name
          << "_ = " << zero << "; }\n        return *this;\n    }\n";
        break;
      }
      case Kind::Message:
        o << "    // The value (the default instance while unset); nullptr once spent.\n"
          << "    " << ptrType(f.type) << " " << f.name << "() const noexcept;\n"
          << "    " << B << "& set" << f.cap << "(" << ptrType(f.type) << " value);\n"
          << "    // Builds the given builder (with its required-field check).\n"
          << "    " << B << "& set" << f.cap << "Builder(" << f.type << "_Builder& builder);\n"
          << "    " << B << "& set" << f.cap << "Builder(" << f.type << "_Builder&& builder);\n"
          << "    " << B << "& merge" << f.cap << "(const " << ptrType(f.type) << "& value);\n"
          << "    " << B << "& clear" << f.cap << "();\n";
        break;
    }
  }
  o << "};\n\n";
}

void Generator::messageInline(std::ostringstream& o, const pb::Descriptor* m) const {
  const std::string M = m->name();
  for (const auto& f : fields(m)) {
    if (f.kind != Kind::Message) continue;
    if (f.repeated) {
      o << "inline " << ptrType(f.type) << " " << M << "::" << f.name
        << "AtIndex(int32_t index) const {\n"
        << "    if (!" << f.name << "_ || index < 0 || static_cast<size_t>(index) >= " << f.name
        << "_->size()) return nullptr;\n"
        << "    return (*" << f.name << "_)[static_cast<size_t>(index)];\n}\n";
    } else {
      o << "inline const " << ptrType(f.type) << "& " << M << "::" << f.name
        << "() const noexcept {\n"
        << "    return " << f.name << "_ ? " << f.name << "_ : " << f.type
        << "::defaultInstance();\n}\n"
        << "inline " << ptrType(f.type) << " " << M << "_Builder::" << f.name
        << "() const noexcept {\n"
        << "    return result_ ? result_->" << f.name << "() : nullptr;\n}\n";
    }
  }
  for (const auto& f : fields(m)) {
    if (f.kind != Kind::String || !f.repeated) continue;
    o << "inline const std::string* " << M << "::" << f.name
      << "AtIndex(int32_t index) const noexcept {\n"
      << "    if (!" << f.name << "_ || index < 0 || static_cast<size_t>(index) >= " << f.name
      << "_->size()) return nullptr;\n"
      << "    return &(*" << f.name << "_)[static_cast<size_t>(index)];\n}\n";
  }
}

std::string Generator::header(const pb::FileDescriptor* file) const {
  std::ostringstream o;
  const std::string base = baseName(file->name());
  o << "// Generated from " << base << ".proto by vond-protoc-gen. Do not edit.\n"
    << "#pragma once\n\n"
    << "#include <cstdint>\n#include <memory>\n#include <optional>\n#include <string>\n#include "
       "<vector>\n\n"
    << "#include \"messages/GeneratedMessage.h\"\n";
  for (int i = 0; i < file->dependency_count(); ++i)
    o << "#include \"" << baseName(file->dependency(i)->name()) << ".msg.h\"\n";
  o << "\n// Every message type of " << base << ".proto, for table-driven code: X(TypeName).\n"
    << "#define VOND_MESSAGES_" <<
      [&] {
        std::string u = base;
        for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return u;
      }()
    << "(X)";
  for (int i = 0; i < file->message_type_count(); ++i)
    o << " \\\n    X(" << file->message_type(i)->name() << ")";
  o << "\n\nnamespace vond {\n\n";
  for (int i = 0; i < file->message_type_count(); ++i) {
    const std::string M = file->message_type(i)->name();
    o << "class " << M << ";\nclass " << M << "_Builder;\n";
  }
  o << "\n// Registry of " << base << ".proto's extensions (it declares none).\n"
    << "class " << rootName(file) << " {\npublic:\n"
    << "    static const ExtensionRegistry& extensionRegistry();\n"
    << "    static void initialize();\n"
    << "    static void registerAllExtensions(MutableExtensionRegistry& registry);\n};\n\n";
  for (int i = 0; i < file->message_type_count(); ++i) {
    messageClass(o, file->message_type(i));
    builderClass(o, file->message_type(i));
  }
  for (int i = 0; i < file->message_type_count(); ++i) messageInline(o, file->message_type(i));
  o << "\n}  // namespace vond\n";
  return o.str();
}

void Generator::messageSource(std::ostringstream& o, const pb::Descriptor* m) const {
  const std::string M = m->name();
  const auto fs = fields(m);
  // default instance: created once, never released
  o << "const " << ptrType(M) << "& " << M << "::defaultInstance() {\n"
    << "    static const auto* instance = new " << ptrType(M) << "(std::make_shared<" << M
    << ">());\n"
    << "    return *instance;\n}\n\n";
  // required-field check
  o << "bool " << M << "::isInitialized() const {\n";
  for (const auto& f : fs)
    if (f.required) o << "    if (!has" << f.cap << "()) return false;\n";
  for (const auto& f : fs) {
    if (f.kind != Kind::Message || !needsCheck(f.d->message_type())) continue;
    if (f.repeated)
      o << "    if (" << f.name << "_)\n        for (const auto& e : *" << f.name
        << "_)\n            if (e && !e->isInitialized()) return false;\n";
    else if (f.required)
      o << "    if (!" << f.name << "()->isInitialized()) return false;\n";
    else
      o << "    if (has" << f.cap << "() && !" << f.name << "()->isInitialized()) return false;\n";
  }
  o << "    return true;\n}\n\n";
  // size
  o << "int32_t " << M << "::serializedSize() const {\n"
    << "    const int32_t memo = memoizedSize();\n    if (memo != -1) return memo;\n"
    << "    size_t size = 0;\n";
  for (const auto& f : fs) {
    const std::string ts = std::to_string(tagSize(f.tag));
    if (f.repeated) {
      o << "    if (" << f.name << "_) {\n        size += " << ts << " * " << f.name
        << "_->size();\n"
        << "        for (const auto& e : *" << f.name << "_)\n";
      if (f.kind == Kind::Message)
        o << "            size += "
             "CodedOutputStream::lengthDelimitedSize(static_cast<size_t>(e->serializedSize()));\n";
      else
        o << "            size += CodedOutputStream::lengthDelimitedSize(e.size());\n";
      o << "    }\n";
      continue;
    }
    o << "    if (has" << f.cap << "()) size += " << ts << " + ";
    switch (f.kind) {
      case Kind::String:
        o << "CodedOutputStream::lengthDelimitedSize(" << f.name << "_.size());\n";
        break;
      case Kind::Int32:
        o << "CodedOutputStream::int32Size(" << f.name << "_);\n";
        break;
      case Kind::Int64:
        o << "CodedOutputStream::int64Size(" << f.name << "_);\n";
        break;
      case Kind::Bool:
        o << "1;\n";
        break;
      case Kind::Message:
        o << "CodedOutputStream::lengthDelimitedSize(static_cast<size_t>(" << f.name
          << "()->serializedSize()));\n";
        break;
    }
  }
  o << "    size += internalUnknownFieldsSize();\n"
    << "    setMemoizedSize(static_cast<int32_t>(size));\n    return "
       "static_cast<int32_t>(size);\n}\n\n";
  // encoding
  o << "uint8_t* " << M << "::serializeToArray(uint8_t* p) const {\n";
  int singularCount = 0;
  for (const auto& f : fs) singularCount += f.repeated ? 0 : 1;
  // The has-flags copied once: the bytes written through p could be them, as
  // far as the compiler knows, so it would read them again after each field.
  if (singularCount > 0) {
    o << "    const uint32_t has[" << (singularCount + 31) / 32 << "] = {";
    for (int w = 0; w < (singularCount + 31) / 32; ++w) o << (w ? ", " : "") << "has_[" << w << "]";
    o << "};\n";
  }
  for (const auto& f : fs) {
    const std::string tb = tagBytes(f.tag);
    if (f.repeated) {
      if (f.kind == Kind::Message && !textFields(f.d->message_type()).empty())
        o << "    if (" << f.name << "_)\n        for (size_t i = 0, n = " << f.name
          << "_->size(); i < n; ++i) {\n"
          << "            if (i + 4 < n) (*" << f.name << "_)[i + 4]->internalPrefetchTexts();\n"
          << "            const auto& e = (*" << f.name << "_)[i];\n"
          << "            " << tb << "\n";
      else
        o << "    if (" << f.name << "_)\n        for (const auto& e : *" << f.name
          << "_) {\n            " << tb << "\n";
      if (f.kind == Kind::Message)
        o << "            p = "
             "CodedOutputStream::writeVarint32ToArray(static_cast<uint32_t>(e->serializedSize()), "
             "p);\n"
          << "            p = e->serializeToArray(p);\n";
      else
        o << "            p = CodedOutputStream::writeStringToArray(e, p);\n";
      o << "        }\n";
      continue;
    }
    o << "    if (has[" << f.hasIndex / 32 << "] & " << hasMask(f) << ") {\n        " << tb
      << "\n        ";
    switch (f.kind) {
      case Kind::String:
        o << "p = CodedOutputStream::writeStringToArray(" << f.name << "_, p);\n";
        break;
      case Kind::Int32:
        o << "p = CodedOutputStream::writeInt32ToArray(" << f.name << "_, p);\n";
        break;
      case Kind::Int64:
        o << "p = CodedOutputStream::writeVarint64ToArray(static_cast<uint64_t>(" << f.name
          << "_), p);\n";
        break;
      case Kind::Bool:
        o << "*p++ = " << f.name << "_ ? 1 : 0;\n";
        break;
      case Kind::Message:
        o << "const " << f.type << "& v = *" << f.name << "();\n"
          << "        p = "
             "CodedOutputStream::writeVarint32ToArray(static_cast<uint32_t>(v.serializedSize()), "
             "p);\n"
          << "        p = v.serializeToArray(p);\n";
        break;
    }
    o << "    }\n";
  }
  o << "    return internalSerializeUnknownFields(p);\n}\n\n";
  // decoding loop
  o << "uint32_t " << M << "::internalMergeFromStream(" << M << "& m, CodedInputStream& in) {\n";
  // Each list of records is counted before decoding, its records made in one block.
  std::string finish;
  for (const auto& f : fs) {
    if (!f.repeated || f.kind != Kind::Message) continue;
    // Field names have no underscores, so these names cannot meet a field's.
    o << "    RecordBlock<" << f.type << "> " << f.name << "_records(in.countTagAhead(" << f.tag
      << "), m." << f.name << "_, m." << f.name << "_records_);\n";
    finish += f.name + "_records.finish(); ";
  }
  // Fields arrive in field-number order (ours and libprotobuf's encoders
  // write them so): after each field the next tag is compared with the next
  // field's and, when it matches, decoding falls through to it, so that a
  // whole record decodes in one straight run of well-predicted branches. Any
  // other tag goes back through the switch, which handles every order.
  o << "    uint32_t tag = in.readTag();\n    for (;;) {\n        switch (tag) {\n"
    << "            case 0:\n                " << finish << "return 0;\n";
  for (size_t i = 0; i < fs.size(); ++i) {
    const Field& f = fs[i];
    const std::string next = i + 1 < fs.size() ? std::to_string(fs[i + 1].tag) : "";
    const std::string self = std::to_string(f.tag);
    o << "            case " << f.tag << ":\n";
    if (f.repeated) {
      // The elements of a list follow one another.
      o << "                do {\n";
      if (f.kind == Kind::Message)
        o << "                    " << f.name << "_records.read(in);\n";
      else
        o << "                    in.readString(m.mutable" << f.cap << "List().emplace_back());\n";
      o << "                    tag = in.readTag();\n"
        << "                } while (tag == " << self << ");\n";
    } else {
      switch (f.kind) {
        case Kind::String:
          o << "                in.readString(m." << f.name << "_);\n";
          break;
        case Kind::Int32:
          o << "                m." << f.name << "_ = in.readInt32();\n";
          break;
        case Kind::Int64:
          o << "                m." << f.name << "_ = in.readInt64();\n";
          break;
        case Kind::Bool:
          o << "                m." << f.name << "_ = in.readBool();\n";
          break;
        case Kind::Message:
          o << "                {\n"
            << "                    // A second occurrence is merged into the first.\n"
            << "                    auto v = std::make_shared<" << f.type << ">();\n"
            << "                    if (m.has" << f.cap << "() && m." << f.name << "_) " << f.type
            << "::internalMerge(*v, *m." << f.name << "_);\n"
            << "                    in.readMessage(*v);\n"
            << "                    m." << f.name << "_ = std::move(v);\n"
            << "                }\n";
          break;
      }
      o << "                m." << hasWord(f) << " |= " << hasMask(f) << ";\n"
        << "                tag = in.readTag();\n";
    }
    if (next.empty()) {
      o << "                break;\n";
    } else {
      o << "                if (tag != " << next << ") break;\n"
        << "                [[fallthrough]];\n";
    }
  }
  o << "            default:\n"
    << "                if ((tag & 7) == 4) { " << finish << "return tag; }\n"
    << "                m.internalMutableUnknownFields().mergeFieldFrom(tag, in);\n"
    << "                tag = in.readTag();\n"
    << "                break;\n        }\n    }\n}\n\n";
  // merge
  o << "void " << M << "::internalMerge(" << M << "& m, const " << M << "& other) {\n"
    << "    if (&other == defaultInstance().get()) return;\n";
  for (const auto& f : fs) {
    if (f.repeated) {
      o << "    if (other." << f.name << "_ && !other." << f.name << "_->empty()) {\n"
        << "        auto& list = m.mutable" << f.cap << "List();\n"
        << "        list.insert(list.end(), other." << f.name << "_->begin(), other." << f.name
        << "_->end());\n"
        << "    }\n";
    } else if (f.kind == Kind::Message) {
      o << "    if (other.has" << f.cap << "()) internalMerge" << f.cap << "(m, other." << f.name
        << "());\n";
    } else {
      o << "    if (other.has" << f.cap << "()) { m." << f.name << "_ = other." << f.name << "_; m."
        << hasWord(f) << " |= " << hasMask(f) << "; }\n";
    }
  }
  o << "    m.internalMergeUnknownFields(other);\n}\n\n";
  for (const auto& f : fs) {
    if (f.repeated || f.kind != Kind::Message) continue;
    o << "void " << M << "::internalMerge" << f.cap << "(" << M << "& m, const " << ptrType(f.type)
      << "& v) {\n"
      << "    const " << ptrType(f.type) << "& present = m." << f.name << "_;\n"
      << "    if (m.has" << f.cap << "() && present && present != " << f.type
      << "::defaultInstance()) {\n"
      << "        auto b = " << f.type << "::builderWithPrototype(*present);\n"
      << "        b.mergeFrom(v);\n"
      << "        m." << f.name << "_ = b.buildPartial();\n"
      << "    } else {\n        m." << f.name << "_ = v;\n    }\n"
      << "    m.setHas" << f.cap << "(true);\n}\n\n";
  }
}

void Generator::builderSource(std::ostringstream& o, const pb::Descriptor* m) const {
  const std::string M = m->name();
  const std::string B = M + "_Builder";
  for (const auto& f : fields(m)) {
    if (f.repeated) {
      const std::string L = listType(f), E = elemType(f);
      const std::string fix = f.kind == Kind::Message
                                  ? "    if (!value) value = " + f.type + "::defaultInstance();\n"
                                  : "";
      o << "const " << L << "& " << B << "::" << f.name << "List() const noexcept {\n"
        << "    static const " << L << " empty;\n"
        << "    return result_ && result_->" << f.name << "_ ? *result_->" << f.name
        << "_ : empty;\n}\n";
      if (f.kind == Kind::Message)
        o << E << " " << B << "::" << f.name << "AtIndex(int32_t index) const {\n";
      else
        o << "const std::string* " << B << "::" << f.name
          << "AtIndex(int32_t index) const noexcept {\n";
      o << "    return result_ ? result_->" << f.name << "AtIndex(index) : nullptr;\n}\n"
        << B << "& " << B << "::replace" << f.cap << "AtIndex(int32_t index, " << E << " value) {\n"
        << fix << "    if (result_ && result_->" << f.name
        << "_ && index >= 0 && static_cast<size_t>(index) < result_->" << f.name << "_->size())\n"
        << "        (*result_->" << f.name << "_)[static_cast<size_t>(index)] = std::move(value);\n"
        << "    return *this;\n}\n"
        << B << "& " << B << "::add" << f.cap << "(" << E << " value) {\n"
        << fix << "    if (result_) result_->mutable" << f.cap
        << "List().push_back(std::move(value));\n"
        << "    return *this;\n}\n"
        << B << "& " << B << "::addAll" << f.cap << "(const " << L << "& values) {\n"
        << "    if (!result_) return *this;\n"
        << "    auto& list = result_->mutable" << f.cap << "List();\n"
        << "    for (const auto& v : values) ";
      if (f.kind == Kind::Message)
        o << "list.push_back(v ? v : " << f.type << "::defaultInstance());\n";
      else
        o << "list.push_back(v);\n";
      o << "    return *this;\n}\n"
        << B << "& " << B << "::clear" << f.cap << "List() {\n"
        << "    if (result_) result_->" << f.name << "_.reset();\n";
      if (f.kind == Kind::Message)
        o << "    if (result_) result_->" << f.name << "_records_.reset();\n";
      o << "    return *this;\n}\n\n";
      continue;
    }
    if (f.kind != Kind::Message) continue;
    o << B << "& " << B << "::set" << f.cap << "(" << ptrType(f.type) << " value) {\n"
      << "    if (result_) { result_->setHas" << f.cap << "(true); result_->" << f.name
      << "_ = std::move(value); }\n"
      << "    return *this;\n}\n"
      << B << "& " << B << "::set" << f.cap << "Builder(" << f.type << "_Builder& builder) {\n"
      << "    return set" << f.cap << "(builder.build());\n}\n"
      << B << "& " << B << "::set" << f.cap << "Builder(" << f.type << "_Builder&& builder) {\n"
      << "    return set" << f.cap << "(builder.build());\n}\n"
      << B << "& " << B << "::merge" << f.cap << "(const " << ptrType(f.type) << "& value) {\n"
      << "    if (result_) " << M << "::internalMerge" << f.cap << "(*result_, value);\n"
      << "    return *this;\n}\n"
      << B << "& " << B << "::clear" << f.cap << "() {\n"
      << "    if (result_) { result_->setHas" << f.cap << "(false); result_->" << f.name
      << "_.reset(); }\n"
      << "    return *this;\n}\n\n";
  }
}

std::string Generator::source(const pb::FileDescriptor* file) const {
  std::ostringstream o;
  const std::string base = baseName(file->name());
  o << "// Generated from " << base << ".proto by vond-protoc-gen. Do not edit.\n"
    << "#include \"" << base << ".msg.h\"\n\nnamespace vond {\n\n";
  const std::string R = rootName(file);
  o << "const ExtensionRegistry& " << R << "::extensionRegistry() {\n"
    << "    static const MutableExtensionRegistry* registry = [] {\n"
    << "        auto* r = new MutableExtensionRegistry();\n"
    << "        registerAllExtensions(*r);\n";
  for (int i = 0; i < file->dependency_count(); ++i)
    o << "        " << rootName(file->dependency(i)) << "::registerAllExtensions(*r);\n";
  o << "        return r;\n    }();\n    return *registry;\n}\n\n"
    << "void " << R << "::initialize() { extensionRegistry(); }\n\n"
    << "void " << R << "::registerAllExtensions(MutableExtensionRegistry&) {}\n\n";
  for (int i = 0; i < file->message_type_count(); ++i) {
    messageSource(o, file->message_type(i));
    builderSource(o, file->message_type(i));
  }
  o << "}  // namespace vond\n";
  return o.str();
}

bool Generator::Generate(const pb::FileDescriptor* file, const std::string&,
                         pb::compiler::GeneratorContext* context, std::string* error) const {
  if (!check(file, error)) return false;
  const std::string base = baseName(file->name());
  for (const auto& [name, text] :
       {std::pair{base + ".msg.h", header(file)}, std::pair{base + ".msg.cpp", source(file)}}) {
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(name));
    pb::io::Printer printer(out.get(), '$');
    printer.PrintRaw(text);
    if (printer.failed()) {
      *error = "cannot write " + name;
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  Generator generator;
  return pb::compiler::PluginMain(argc, argv, &generator);
}
