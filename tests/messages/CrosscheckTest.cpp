// Wire compatibility of every message type with libprotobuf, an independent
// implementation reading the same schema files at run time. For each type a
// message with every field set (negative numbers, non-ASCII text, two elements
// in every list), and two with about half of the fields set at every level:
//   - encoded by our classes, decodes with libprotobuf to the same values;
//   - encoded by libprotobuf, decodes with ours to the same values and
//     re-encodes byte for byte;
//   - reports a serializedSize equal to the length every writer produces;
//   - passes the required-field check exactly when libprotobuf's passes.
#include <gtest/gtest.h>

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/messages/Crosscheck.h"
#include "tests/messages/SchemaTestSupport.h"
#include "appsvr.msg.h"
#include "common2.msg.h"
#include "fudsvr.msg.h"
#include "loginsvr.msg.h"
#include "tasksvr.msg.h"

namespace {

namespace gp = google::protobuf;
using vond::crosscheck::TypeCase;

constexpr const char* kSchemaFiles[] = {"common2.proto", "loginsvr.proto", "fudsvr.proto", "appsvr.proto",
                                        "tasksvr.proto"};

class ThrowingErrors : public gp::compiler::MultiFileErrorCollector {
public:
    void AddError(const std::string& file, int line, int col, const std::string& msg) override {
        throw std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg);
    }
};

// libprotobuf's view of the schema files, loaded once.
class Oracle {
public:
    static Oracle& shared() {
        static Oracle oracle;
        return oracle;
    }
    const gp::Descriptor* type(const std::string& name) const { return importer_->pool()->FindMessageTypeByName(name); }
    std::unique_ptr<gp::Message> make(const gp::Descriptor* d) {
        return std::unique_ptr<gp::Message>(factory_.GetPrototype(d)->New());
    }
    std::vector<const gp::FileDescriptor*> files() const { return files_; }

    // The same values as the generated fill functions, set by reflection.
    void fill(gp::Message& m, uint32_t salt, int depth, vond::crosscheck::Fill mode) {
        using namespace vond::crosscheck;
        using FD = gp::FieldDescriptor;
        const gp::Descriptor* d = m.GetDescriptor();
        const gp::Reflection* r = m.GetReflection();
        for (int i = 0; i < d->field_count(); ++i) {
            const FD* f = d->field(i);
            const int n = f->number();
            if (!present(mode, salt, n, depth)) continue;
            const int count = f->is_repeated() ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                switch (f->cpp_type()) {
                    case FD::CPPTYPE_STRING:
                        f->is_repeated() ? r->AddString(&m, f, textValue(salt, n, k))
                                         : r->SetString(&m, f, textValue(salt, n, k));
                        break;
                    case FD::CPPTYPE_INT32:
                        f->is_repeated() ? r->AddInt32(&m, f, int32Value(salt, n, k))
                                         : r->SetInt32(&m, f, int32Value(salt, n, k));
                        break;
                    case FD::CPPTYPE_INT64:
                        f->is_repeated() ? r->AddInt64(&m, f, int64Value(salt, n, k))
                                         : r->SetInt64(&m, f, int64Value(salt, n, k));
                        break;
                    case FD::CPPTYPE_BOOL:
                        f->is_repeated() ? r->AddBool(&m, f, boolValue(salt, n, k))
                                         : r->SetBool(&m, f, boolValue(salt, n, k));
                        break;
                    case FD::CPPTYPE_MESSAGE:
                        if (depth < kMaxDepth) {
                            gp::Message* sub = f->is_repeated() ? r->AddMessage(&m, f, &factory_)
                                                                : r->MutableMessage(&m, f, &factory_);
                            fill(*sub, childSalt(salt, n, k), depth + 1, mode);
                        }
                        break;
                    default:
                        throw std::runtime_error("field type outside the schema subset: " + f->full_name());
                }
            }
        }
    }

private:
    Oracle() {
        tree_.MapPath("", VOND_SCHEMA_DIR);
        importer_ = std::make_unique<gp::compiler::Importer>(&tree_, &errors_);
        for (const char* f : kSchemaFiles) {
            const gp::FileDescriptor* fd = importer_->Import(f);
            if (!fd) throw std::runtime_error(std::string("cannot import ") + f);
            files_.push_back(fd);
        }
    }
    gp::compiler::DiskSourceTree tree_;
    ThrowingErrors errors_;
    std::unique_ptr<gp::compiler::Importer> importer_;
    gp::DynamicMessageFactory factory_;
    std::vector<const gp::FileDescriptor*> files_;
};

std::string describe(const gp::Message& a, const gp::Message& b) {
    std::string report;
    gp::util::MessageDifferencer diff;
    diff.ReportDifferencesToString(&report);
    return diff.Compare(a, b) ? std::string() : report;
}

// The table covers every type of the five files, in schema order, and the
// generated headers declare each of them.
TEST(Crosscheck, TableCoversEveryTypeOfTheSchemaFiles) {
    std::vector<std::string> fromSchema;
    for (const gp::FileDescriptor* fd : Oracle::shared().files()) {
        for (int i = 0; i < fd->message_type_count(); ++i) fromSchema.push_back(fd->message_type(i)->name());
    }
    std::vector<std::string> fromTable;
    for (const TypeCase& t : vond::crosscheck::generatedTypes()) fromTable.push_back(t.name);
    std::vector<std::string> fromHeaders;
#define VOND_NAME(T) fromHeaders.push_back(#T);
    VOND_MESSAGES_COMMON2(VOND_NAME)
    VOND_MESSAGES_LOGINSVR(VOND_NAME)
    VOND_MESSAGES_FUDSVR(VOND_NAME)
    VOND_MESSAGES_APPSVR(VOND_NAME)
    VOND_MESSAGES_TASKSVR(VOND_NAME)
#undef VOND_NAME
    EXPECT_EQ(fromSchema.size(), 94u);
    EXPECT_EQ(fromTable, fromSchema);
    EXPECT_EQ(fromHeaders, fromSchema);
    EXPECT_EQ(std::set<std::string>(fromSchema.begin(), fromSchema.end()).size(), fromSchema.size());
}

class CrosscheckType : public ::testing::TestWithParam<TypeCase> {};

}  // namespace

namespace vond::crosscheck {
void PrintTo(const TypeCase& t, std::ostream* os) { *os << t.name; }
}  // namespace vond::crosscheck

namespace {

void expectSizesAgree(const vond::crosscheck::Encoded& e, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(static_cast<size_t>(e.serializedSize), e.bytes.size());
    EXPECT_EQ(e.arrayWritten, e.serializedSize);
    EXPECT_TRUE(e.arrayTouchedOnlyItsBytes);
    EXPECT_EQ(vond::schematest::hex(e.streamed), vond::schematest::hex(e.bytes));
}

TEST_P(CrosscheckType, AgreesWithLibprotobufBothWays) {
    using vond::crosscheck::Fill;
    const TypeCase& t = GetParam();
    Oracle& oracle = Oracle::shared();
    const gp::Descriptor* d = oracle.type(t.name);
    ASSERT_NE(d, nullptr) << t.name;
    EXPECT_EQ(d->file()->name(), t.file);

    const struct {
        Fill mode;
        const char* what;
    } modes[] = {{Fill::All, "every field set"},
                 {Fill::Even, "about half set, one way"},
                 {Fill::Odd, "about half set, the other way"},
                 {Fill::NestedHalf, "every outer field, about half of nested ones"}};
    for (const auto& [mode, what] : modes) {
        SCOPED_TRACE(what);

        // Ours, filled through the builders.
        const vond::crosscheck::Encoded ours = t.encodeFilled(mode);
        expectSizesAgree(ours, "our encoding");

        // libprotobuf, the same values by reflection.
        std::unique_ptr<gp::Message> expected = oracle.make(d);
        oracle.fill(*expected, vond::crosscheck::kTopSalt, 0, mode);
        if (mode == Fill::All) {
            ASSERT_TRUE(expected->IsInitialized()) << expected->InitializationErrorString();
        }
        // Both required-field checks agree, nested records included.
        EXPECT_EQ(ours.initialized, expected->IsInitialized()) << expected->InitializationErrorString();

        // Our bytes decode with libprotobuf to the same values, nothing unrecognised.
        std::unique_ptr<gp::Message> decoded = oracle.make(d);
        ASSERT_TRUE(decoded->ParsePartialFromString(ours.bytes)) << "libprotobuf refused our bytes";
        EXPECT_EQ(describe(*expected, *decoded), "");

        // libprotobuf's bytes: the same bytes as ours (both write in field order) ...
        const std::string theirs = expected->SerializePartialAsString();
        EXPECT_EQ(vond::schematest::hex(ours.bytes), vond::schematest::hex(theirs));

        // ... decode with ours to the same values ...
        std::string where;
        EXPECT_TRUE(t.checkDecoded(theirs, mode, where)) << where;

        // ... and re-encode byte for byte.
        const vond::crosscheck::Encoded again = t.reencode(theirs, mode);
        expectSizesAgree(again, "re-encoding of libprotobuf's bytes");
        EXPECT_EQ(vond::schematest::hex(again.bytes), vond::schematest::hex(theirs));
        EXPECT_EQ(again.initialized, expected->IsInitialized());
    }
}

TEST_P(CrosscheckType, DefaultInstanceEncodesLikeAnEmptyLibprotobufMessage) {
    const TypeCase& t = GetParam();
    const vond::crosscheck::Encoded ours = t.encodeDefault();
    expectSizesAgree(ours, "default instance");
    EXPECT_EQ(ours.bytes, Oracle::shared().make(Oracle::shared().type(t.name))->SerializePartialAsString());
    EXPECT_EQ(ours.bytes, "");
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CrosscheckType, ::testing::ValuesIn(vond::crosscheck::generatedTypes()),
                         [](const ::testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

}  // namespace
