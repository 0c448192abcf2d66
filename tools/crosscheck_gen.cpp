// vond-crosscheck-gen: a protoc plugin that writes test-only code for the
// wire-compatibility check of the message classes against libprotobuf.
//
// For every message type of the schema files it is given, it writes
//   - fill_T(salt, depth, mode): a T with every field (or, by mode, about half
//     of them) set through the generated builder API, two elements in every
//     list, with the deterministic values of tests/messages/Crosscheck.h;
//   - check_T(m, salt, depth, mode, where): whether a decoded T holds exactly
//     those values and nothing else (every has-flag, value and list, no
//     unrecognised field), read through the generated getters;
// and one table of per-type entry points (encode the filled message, decode
// bytes and re-encode them, check decoded bytes) for a table-driven test. The
// test fills a libprotobuf DynamicMessage with the same values by reflection,
// so the two sides share only the value rule, not any wire code.
//
// All files given to one protoc run go into one output, crosscheck.gen.cpp.
#include <google/protobuf/compiler/code_generator.h>
#include <google/protobuf/compiler/plugin.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pb = google::protobuf;

namespace {

std::string baseName(const std::string& fileName) {
    std::string n = fileName;
    auto slash = n.find_last_of('/');
    if (slash != std::string::npos) n = n.substr(slash + 1);
    if (n.size() > 6 && n.compare(n.size() - 6, 6, ".proto") == 0) n.resize(n.size() - 6);
    return n;
}

// The generated classes name their operations after the field in lower camel
// case; C is that name with an upper-case first letter.
std::string camel(const std::string& name) {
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
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

std::string upperFirst(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

std::vector<const pb::FieldDescriptor*> fieldsByNumber(const pb::Descriptor* d) {
    std::vector<const pb::FieldDescriptor*> out;
    for (int i = 0; i < d->field_count(); ++i) out.push_back(d->field(i));
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->number() < b->number(); });
    return out;
}

// The value expression for element k of field f at salt "salt".
std::string valueExpr(const pb::FieldDescriptor* f, const std::string& k) {
    const std::string args = "(salt, " + std::to_string(f->number()) + ", " + k + ")";
    switch (f->type()) {
        case pb::FieldDescriptor::TYPE_STRING: return "textValue" + args;
        case pb::FieldDescriptor::TYPE_INT32: return "int32Value" + args;
        case pb::FieldDescriptor::TYPE_INT64: return "int64Value" + args;
        case pb::FieldDescriptor::TYPE_BOOL: return "boolValue" + args;
        default: return "";
    }
}

class CrosscheckGenerator : public pb::compiler::CodeGenerator {
public:
    bool Generate(const pb::FileDescriptor* file, const std::string& parameter,
                  pb::compiler::GeneratorContext* context, std::string* error) const override {
        return GenerateAll({file}, parameter, context, error);
    }

    bool HasGenerateAll() const override { return true; }

    bool GenerateAll(const std::vector<const pb::FileDescriptor*>& files, const std::string&,
                     pb::compiler::GeneratorContext* context, std::string* error) const override {
        std::vector<const pb::Descriptor*> types;
        for (const auto* file : files) {
            for (int i = 0; i < file->message_type_count(); ++i) types.push_back(file->message_type(i));
        }
        for (const auto* d : types) {
            for (const auto* f : fieldsByNumber(d)) {
                switch (f->type()) {
                    case pb::FieldDescriptor::TYPE_STRING:
                    case pb::FieldDescriptor::TYPE_INT32:
                    case pb::FieldDescriptor::TYPE_INT64:
                    case pb::FieldDescriptor::TYPE_BOOL:
                    case pb::FieldDescriptor::TYPE_MESSAGE:
                        break;
                    default:
                        *error = d->file()->name() + ": " + f->full_name() + ": field type not supported";
                        return false;
                }
                if (f->is_repeated() && f->type() != pb::FieldDescriptor::TYPE_STRING &&
                    f->type() != pb::FieldDescriptor::TYPE_MESSAGE) {
                    *error = d->file()->name() + ": " + f->full_name() + ": repeated scalar not supported";
                    return false;
                }
            }
        }

        std::unique_ptr<pb::io::ZeroCopyOutputStream> stream(context->Open("crosscheck.gen.cpp"));
        pb::io::Printer p(stream.get(), '$');
        p.Print("// Generated by vond-crosscheck-gen; test-only, not committed.\n");
        p.Print("#include \"Crosscheck.h\"\n\n");
        for (const auto* file : files) p.Print("#include \"$b$.msg.h\"\n", "b", baseName(file->name()));
        p.Print("\nnamespace vond::crosscheck {\nnamespace {\n\n");

        for (const auto* d : types) {
            p.Print("std::shared_ptr<const ::vond::$t$> fill_$t$(uint32_t salt, int depth, Fill mode);\n", "t", d->name());
            p.Print("bool check_$t$(const ::vond::$t$& m, uint32_t salt, int depth, Fill mode, std::string& where);\n",
                    "t", d->name());
        }
        p.Print("\n");
        for (const auto* d : types) {
            writeFill(p, d);
            writeCheck(p, d);
        }

        p.Print("}  // namespace\n\nconst std::vector<TypeCase>& generatedTypes() {\n");
        p.Print("    static const std::vector<TypeCase> types = {\n");
        for (const auto* d : types) {
            p.Print(
                "        {\"$t$\", \"$f$\",\n"
                "         [](Fill mode) { return encode(*fill_$t$(kTopSalt, 0, mode)); },\n"
                "         [](std::string_view bytes, Fill mode) { return encode(*decode<::vond::$t$>(bytes, mode)); },\n"
                "         [](std::string_view bytes, Fill mode, std::string& where) {\n"
                "             return check_$t$(*decode<::vond::$t$>(bytes, mode), kTopSalt, 0, mode, where);\n"
                "         },\n"
                "         [] { return encode(*::vond::$t$::defaultInstance()); }},\n",
                "t", d->name(), "f", d->file()->name());
        }
        p.Print("    };\n    return types;\n}\n\n}  // namespace vond::crosscheck\n");
        if (p.failed()) {
            *error = "write failed";
            return false;
        }
        return true;
    }

private:
    // A field is set when the fill mode asks for it (Crosscheck.h's present()),
    // and for message fields only above the depth limit.
    static std::string condition(const pb::FieldDescriptor* f) {
        std::string c = "present(mode, salt, " + std::to_string(f->number()) + ", depth)";
        if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) c += " && depth < kMaxDepth";
        return c;
    }

    static void writeFill(pb::io::Printer& p, const pb::Descriptor* d) {
        p.Print("std::shared_ptr<const ::vond::$t$> fill_$t$([[maybe_unused]] uint32_t salt, [[maybe_unused]] int depth,\n"
                "    Fill mode) {\n",
                "t", d->name());
        p.Print("    auto b = ::vond::$t$::builder();\n", "t", d->name());
        for (const auto* f : fieldsByNumber(d)) {
            const std::string c = upperFirst(camel(f->name()));
            const std::string n = std::to_string(f->number());
            p.Print("    if ($cond$) {\n", "cond", condition(f));
            if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
                const std::string sub = f->message_type()->name();
                if (f->is_repeated()) {
                    // One element through addC, the other through addAllC.
                    p.Print("        b.add$c$(fill_$s$(childSalt(salt, $n$, 0), depth + 1, mode));\n", "c", c, "s", sub, "n", n);
                    p.Print("        b.addAll$c$({fill_$s$(childSalt(salt, $n$, 1), depth + 1, mode)});\n", "c", c, "s", sub,
                            "n", n);
                } else {
                    p.Print("        b.set$c$(fill_$s$(childSalt(salt, $n$, 0), depth + 1, mode));\n", "c", c, "s", sub, "n", n);
                }
            } else if (f->is_repeated()) {
                p.Print("        b.add$c$($v0$);\n", "c", c, "v0", valueExpr(f, "0"));
                p.Print("        b.addAll$c$({$v1$});\n", "c", c, "v1", valueExpr(f, "1"));
            } else {
                p.Print("        b.set$c$($v$);\n", "c", c, "v", valueExpr(f, "0"));
            }
            p.Print("    }\n");
        }
        // A message with every field set must pass build(); one with some
        // fields left out may lack required ones, which the test compares
        // with libprotobuf's check.
        p.Print("    return mode == Fill::All ? b.build() : b.buildPartial();\n}\n\n");
    }

    static void writeCheck(pb::io::Printer& p, const pb::Descriptor* d) {
        p.Print("bool check_$t$(const ::vond::$t$& m, [[maybe_unused]] uint32_t salt, [[maybe_unused]] int depth,\n"
                "    [[maybe_unused]] Fill mode, std::string& where) {\n",
                "t", d->name());
        p.Print("    if (!m.unknownFields().empty()) return fail(where, \"$t$: unrecognised fields\");\n", "t", d->name());
        for (const auto* f : fieldsByNumber(d)) {
            const std::string name = camel(f->name());
            const std::string c = upperFirst(name);
            const std::string n = std::to_string(f->number());
            const std::string at = d->name() + "." + name;
            p.Print("    if ($cond$) {\n", "cond", condition(f));
            if (f->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
                const std::string sub = f->message_type()->name();
                if (f->is_repeated()) {
                    p.Print("        const auto* list = m.$f$List();\n", "f", name);
                    p.Print("        if (!list || list->size() != 2) return fail(where, \"$at$: not two elements\");\n", "at", at);
                    p.Print("        for (int k = 0; k < 2; ++k)\n");
                    p.Print("            if (!check_$s$(*(*list)[k], childSalt(salt, $n$, k), depth + 1, mode, where))\n", "s", sub,
                            "n", n);
                    p.Print("                return fail(where, \"$at$\");\n", "at", at);
                } else {
                    p.Print("        if (!m.has$c$()) return fail(where, \"$at$: absent\");\n", "c", c, "at", at);
                    p.Print("        if (!check_$s$(*m.$f$(), childSalt(salt, $n$, 0), depth + 1, mode, where))\n", "s", sub, "f",
                            name, "n", n);
                    p.Print("            return fail(where, \"$at$\");\n", "at", at);
                }
            } else if (f->is_repeated()) {
                p.Print("        const auto* list = m.$f$List();\n", "f", name);
                p.Print("        if (!list || list->size() != 2 || (*list)[0] != $v0$ || (*list)[1] != $v1$)\n", "v0",
                        valueExpr(f, "0"), "v1", valueExpr(f, "1"));
                p.Print("            return fail(where, \"$at$\");\n", "at", at);
            } else {
                p.Print("        if (!m.has$c$() || m.$f$() != $v$) return fail(where, \"$at$\");\n", "c", c, "f", name, "v",
                        valueExpr(f, "0"), "at", at);
            }
            if (f->is_repeated()) {
                p.Print("    } else if (m.$f$List()) {\n        return fail(where, \"$at$: unexpected list\");\n    }\n", "f", name,
                        "at", at);
            } else {
                p.Print("    } else if (m.has$c$()) {\n        return fail(where, \"$at$: unexpected\");\n    }\n", "c", c, "at",
                        at);
            }
        }
        p.Print("    return true;\n}\n\n");
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    CrosscheckGenerator generator;
    return pb::compiler::PluginMain(argc, argv, &generator);
}
