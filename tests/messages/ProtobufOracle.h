/*
 * Loads .proto files through libprotobuf's importer, makes messages of their types without
 * generated classes, and compares them with ours. A caller first loads a file, since types are
 * looked up in the importer's pool, which holds only what was imported. The round-trip check then
 * makes a message by name, fills it by reflection and passes its bytes through the caller's parse
 * and rebuild functions. Descriptors and messages depend on the importer and factory kept here, so
 * they must not be used after the oracle is gone.
 */
#pragma once
// libprotobuf as an independent implementation: it loads the same .proto files
// at run time (compiler::Importer) and makes DynamicMessages with every field
// set, against which our classes are checked.
#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "tests/messages/MessageTestUtil.h"

namespace vond::test {

class ProtobufOracle {
public:
    // The empty virtual path stands for dir, so "test.proto" is read from dir/test.proto.
    explicit ProtobufOracle(const std::string& dir) {
        tree_.MapPath("", dir);
        importer_ = std::make_unique<google::protobuf::compiler::Importer>(&tree_, &errors_);
    }

    // A syntax error leaves Import as an exception from Errors. The null check turns a plain
    // failure result into an exception too, so the result is never null.
    const google::protobuf::FileDescriptor* load(const std::string& file) {
        const auto* fd = importer_->Import(file);
        if (!fd) throw std::runtime_error("cannot import " + file);
        return fd;
    }

    const google::protobuf::Descriptor* type(const std::string& name) {
        const auto* d = importer_->pool()->FindMessageTypeByName(name);
        if (!d) throw std::runtime_error("no message type " + name);
        return d;
    }

    // The factory owns the prototype and the caller owns the new message. The message must be
    // destroyed before the factory.
    std::unique_ptr<google::protobuf::Message> make(const std::string& name) {
        return std::unique_ptr<google::protobuf::Message>(factory_.GetPrototype(type(name))->New());
    }

    // Sets every field: negative numbers, non-ASCII text, two elements in
    // every list; message fields recurse up to maxDepth levels.
    void fillAll(google::protobuf::Message& m, int maxDepth = 3, int salt = 1) {
        using FD = google::protobuf::FieldDescriptor;
        const auto* d = m.GetDescriptor();
        const auto* r = m.GetReflection();
        for (int i = 0; i < d->field_count(); ++i) {
            const FD* f = d->field(i);
            // Values follow the path to a field. At the top, field 2 gives 102, and field 1 of its
            // first element gives 10201. Each level multiplies by 100, so the default depth stays
            // near 101 million, while one more level would overflow int.
            const int n = salt * 100 + f->number();
            const int count = f->is_repeated() ? 2 : 1;
            for (int k = 0; k < count; ++k) {
                const std::string text = "名前-é-" + std::to_string(n + k);
                switch (f->cpp_type()) {
                    case FD::CPPTYPE_STRING:
                        f->is_repeated() ? r->AddString(&m, f, text) : r->SetString(&m, f, text);
                        break;
                    case FD::CPPTYPE_INT32:
                        f->is_repeated() ? r->AddInt32(&m, f, -n - k) : r->SetInt32(&m, f, -n - k);
                        break;
                    case FD::CPPTYPE_INT64: {
                        // The offset of 2 to the 40th puts the value outside the int32 range, so a
                        // decoder that kept only 32 bits would be noticed.
                        const int64_t v = -(int64_t{1} << 40) - n - k;
                        f->is_repeated() ? r->AddInt64(&m, f, v) : r->SetInt64(&m, f, v);
                        break;
                    }
                    case FD::CPPTYPE_BOOL:
                        f->is_repeated() ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
                        break;
                    case FD::CPPTYPE_MESSAGE:
                        // At depth 0 the message field stays unset, which ends the recursion for a
                        // type that contains itself. A required message field at that depth would
                        // be left missing.
                        if (maxDepth > 0) {
                            auto* sub = f->is_repeated() ? r->AddMessage(&m, f, &factory_)
                                                         : r->MutableMessage(&m, f, &factory_);
                            fillAll(*sub, maxDepth - 1, n + k);
                        }
                        break;
                    default:
                        throw std::runtime_error("unexpected field type in " + f->full_name());
                }
            }
        }
    }

    // Presence counts here: a field set to zero differs from an absent one.
    static bool equal(const google::protobuf::Message& a, const google::protobuf::Message& b) {
        return google::protobuf::util::MessageDifferencer::Equals(a, b);
    }

    // Type `name` with every field set: libprotobuf's bytes decode with ours
    // (parse) and re-encode byte for byte, and a message assembled by our
    // builders (rebuild) decodes with libprotobuf to the same values.
    template <class Parse, class Rebuild>
    void expectRoundTrip(const std::string& name, Parse parse, Rebuild rebuild) {
        auto ref = make(name);
        fillAll(*ref);
        // SerializeAsString expects every required field to be set, which fillAll provides as long
        // as its depth reaches them.
        const std::string bytes = ref->SerializeAsString();
        auto ours = parse(bytes);
        EXPECT_EQ(toHex(ours->data()), toHex(bytes)) << name;
        EXPECT_EQ(ours->serializedSize(), static_cast<int32_t>(bytes.size())) << name;
        auto back = make(name);
        // The rebuilt message is tested apart from the parsed one, so that a builder that loses a
        // field on copying is noticed even when decoding is right.
        ASSERT_TRUE(back->ParseFromString(rebuild(*ours)->data())) << name;
        EXPECT_TRUE(equal(*ref, *back)) << name << "\n" << back->DebugString();
    }

private:
    class Errors : public google::protobuf::compiler::MultiFileErrorCollector {
    public:
        void AddError(const std::string& file, int line, int col, const std::string& msg) override {
            throw std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg);
        }
    };
    // The importer holds pointers to tree_ and errors_. Members are destroyed in reverse order, so
    // both must stay declared before it.
    google::protobuf::compiler::DiskSourceTree tree_;
    Errors errors_;
    std::unique_ptr<google::protobuf::compiler::Importer> importer_;
    google::protobuf::DynamicMessageFactory factory_;
};

}  // namespace vond::test
