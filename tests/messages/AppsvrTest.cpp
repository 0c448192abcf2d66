// The file-server messages of appsvr: listing, information, transfers,
// thumbnail tickets, space, delete/rename/make-folder, move/copy/restore/
// persist, share links and share codes.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/messages/SchemaTestSupport.h"
#include "appsvr.msg.h"

namespace {

using namespace vond;
using schematest::bytes;
using schematest::builds;
using schematest::DecodeCase;
using schematest::hex;
using schematest::Outcome;
using schematest::parseOutcome;

// ---------------------------------------------------------------------------
// Requests as the service client builds them, byte for byte.

struct Encoding {
    // Shown in failure messages and turned into the test's name by caseName, so two rows must
    // still differ once their punctuation has become underscores.
    const char* what;
    // The builder chain is wrapped in a function so that it runs inside the test and no message is
    // built while the table itself is being initialised.
    std::function<std::string()> encode;
    // Hex text, turned into raw bytes by bytes() before the comparison.
    const char* expected;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Encoding.
// Without it a failure would print the struct as raw memory.
void PrintTo(const Encoding& e, std::ostream* os) { *os << e.what; }

class AppsvrRequestBytes : public ::testing::TestWithParam<Encoding> {};

TEST_P(AppsvrRequestBytes, EncodesExactly) {
    const Encoding& c = GetParam();
    // Both sides pass through hex(), so a mismatch shows readable digits in one common spacing,
    // however the table row is spaced.
    EXPECT_EQ(hex(c.encode()), hex(bytes(c.expected)));
}

// Builds the message and returns its encoding. The size check runs for each row on the way, so a
// serializedSize() that disagrees with the real length fails the row even when the bytes are
// right.
template <class B>
std::string built(B& b) {
    auto m = b.build();
    EXPECT_EQ(static_cast<size_t>(m->serializedSize()), m->data().size());
    return m->data();
}
// Accepts a temporary builder, which the overload above cannot bind. Inside, b has a name and is
// an lvalue, so the call picks the B& overload and does not recurse.
template <class B>
std::string built(B&& b) {
    return built(b);
}

// A tag byte is the field number times 8 plus the wire type. In the first row 0a is field 1 with a
// length, 12 is field 2 with a length, 20 is field 4 as a varint and 28 is field 5 as a varint.
// The expected bytes are in field order whatever the order of the setters: MoveRequest sets
// destParentId before fileId, yet fileId (12) is written ahead of destParentId (1a).
const Encoding kRequestBytes[] = {
    // Present "" and 0 are written; opTime, never set, is not.
    {"ListRequest root", [] { return built(ListRequest::builder().setSessionId("").setFolderId("/").setCached(0).setPartition(0)); },
     "0a 00 12 01 2f 20 00 28 00"},
    {"ListRequest negative partition",
     [] { return built(ListRequest::builder().setSessionId("").setFolderId("/").setCached(0).setPartition(-1)); },
     "0a 00 12 01 2f 20 00 28 ff ff ff ff ff ff ff ff ff 01"},
    // partition is field 3 here, opTime 4.
    {"InfoRequest", [] { return built(InfoRequest::builder().setSessionId("s").setFileId("f").setPartition(0).setOpTime(5)); },
     "0a 01 73 12 01 66 18 00 20 05"},
    // Setters in the upload's order; no field 5, field 7 empty, field 9 = 1.
    {"OpenWriteRequest upload",
     [] {
         // The size 1000 takes two varint bytes: its low seven bits, 68 hex, with the continuation
         // bit give e8, and 1000 >> 7 is 07.
         return built(OpenWriteRequest::builder().setSessionId("s").setParentId("p").setFileSize(1000).setFileName("n")
                          .setFileHash("").setOption(1).setPartition(0));
     },
     "0a 01 73 12 01 70 1a 01 6e 20 e8 07 30 00 3a 00 48 01"},
    {"OpenWriteRequest all fields",
     [] {
         // siteId is set first and still comes last, because its tag 50 is field 10; taskId's tag
         // 42 is field 8 and lands between fileHash and option.
         return built(OpenWriteRequest::builder().setSiteId(3).setTaskId("t").setSessionId("s").setParentId("p")
                          .setFileName("n").setFileSize(1).setPartition(0).setFileHash("h").setOption(1));
     },
     "0a 01 73 12 01 70 1a 01 6e 20 01 30 00 3a 01 68 42 01 74 48 01 50 03"},
    {"OpenReadRequest",
     [] { return built(OpenReadRequest::builder().setSessionId("s").setParentId("p").setFileId("f").setFileName("n").setPartition(0)); },
     "0a 01 73 12 01 70 1a 01 6e 22 01 66 28 00"},
    {"CloseFileRequest after upload",
     [] {
         // The ticket is nested as field 2 with length 14 hex, which is 20 bytes: ten fields of
         // two bytes each, all present with empty or zero values.
         return built(CloseFileRequest::builder().setFileName("n").setFileToken(schematest::completeTicket())
                          .setSessionId("s").setOption(1).setPartition(0));
     },
     "0a 01 73 12 14 0a 00 12 00 18 00 20 00 2a 00 30 00 38 00 40 00 4a 00 52 00 1a 01 6e 20 00 30 01"},
    {"CloseFileRequest after download",
     [] {
         // The one difference from the upload row is that option is never set, so the closing 30
         // 01 is left out and no 30 00 takes its place.
         return built(CloseFileRequest::builder().setFileName("n").setFileToken(schematest::completeTicket())
                          .setSessionId("s").setPartition(0));
     },
     "0a 01 73 12 14 0a 00 12 00 18 00 20 00 2a 00 30 00 38 00 40 00 4a 00 52 00 1a 01 6e 20 00"},
    {"OpenThumbsRequest two ids",
     [] { return built(OpenThumbsRequest::builder().setSessionId("").addAllFileIds({"a", "b"}).setPartition(0)); },
     "0a 00 12 01 61 12 01 62 18 00"},
    {"OpenThumbsRequest no ids",
     [] { return built(OpenThumbsRequest::builder().setSessionId("").addAllFileIds({}).setPartition(0)); }, "0a 00 18 00"},
    {"GetSpaceRequest empty session", [] { return built(GetSpaceRequest::builder().setSessionId("")); }, "0a 00"},
    {"GetFlowRequest", [] { return built(GetFlowRequest::builder().setSessionId("s")); }, "0a 01 73"},
    {"RewardSpaceRequest", [] { return built(RewardSpaceRequest::builder().setSessionId("s")); }, "0a 01 73"},
    {"DeleteRequest", [] { return built(DeleteRequest::builder().setSessionId("s").setFileId("f").setOption(0).setPartition(0)); },
     "0a 01 73 12 01 66 18 00 20 00"},
    {"RenameRequest", [] { return built(RenameRequest::builder().setSessionId("s").setFileId("f").setNewName("m").setPartition(0)); },
     "0a 01 73 12 01 66 1a 01 6d 20 00"},
    {"RenameRequest negative clientTime",
     [] {
         // In 64-bit two's complement, -2 needs ten varint bytes: fe carries the low seven bits,
         // eight ff follow, and the final 01 holds the top bit.
         return built(RenameRequest::builder().setSessionId("s").setFileId("f").setNewName("m").setPartition(0).setClientTime(-2));
     },
     "0a 01 73 12 01 66 1a 01 6d 20 00 28 fe ff ff ff ff ff ff ff ff 01"},
    {"MkDirRequest", [] { return built(MkDirRequest::builder().setSessionId("s").setParentId("/").setFolderName("d").setPartition(0)); },
     "0a 01 73 12 01 2f 1a 01 64 20 00"},
    {"MoveRequest", [] { return built(MoveRequest::builder().setSessionId("s").setDestParentId("d").setFileId("f").setPartition(0)); },
     "0a 01 73 12 01 66 1a 01 64 20 00"},
    {"MoveRequest with option",
     [] { return built(MoveRequest::builder().setSessionId("s").setFileId("f").setDestParentId("d").setPartition(0).setOption(2)); },
     "0a 01 73 12 01 66 1a 01 64 20 00 28 02"},
    {"CopyRequest negative partition and option",
     [] { return built(CopyRequest::builder().setSessionId("s").setFileId("f").setDestParentId("d").setPartition(-1).setOption(-1)); },
     "0a 01 73 12 01 66 1a 01 64 20 ff ff ff ff ff ff ff ff ff 01 28 ff ff ff ff ff ff ff ff ff 01"},
    {"RestoreRequest", [] { return built(RestoreRequest::builder().setSessionId("s").setFileId("f").setDestParentId("d")); },
     "0a 01 73 12 01 66 1a 01 64"},
    {"PersistRequest with option",
     [] { return built(PersistRequest::builder().setSessionId("s").setFileId("f").setDestParentId("d").setOption(3)); },
     "0a 01 73 12 01 66 1a 01 64 20 03"},
    {"LinkListRequest", [] { return built(LinkListRequest::builder().setSessionId("s")); }, "0a 01 73"},
    {"AddLinkRequest", [] { return built(AddLinkRequest::builder().setSessionId("s").setFileId("f")); }, "0a 01 73 12 01 66"},
    {"CancelLinkRequest", [] { return built(CancelLinkRequest::builder().setFileId("f").setSessionId("s")); }, "0a 01 73 12 01 66"},
    {"RenewalLinkRequest", [] { return built(RenewalLinkRequest::builder().setSessionId("s").setFileId("f")); }, "0a 01 73 12 01 66"},
    {"LinkInfoRequest", [] { return built(LinkInfoRequest::builder().setSessionId("s").setFileId("f")); }, "0a 01 73 12 01 66"},
    {"EditLinkRequest without description", [] { return built(EditLinkRequest::builder().setSessionId("s").setFileId("f")); },
     "0a 01 73 12 01 66"},
    {"EditLinkRequest with description",
     [] { return built(EditLinkRequest::builder().setSessionId("s").setFileId("f").setDescription("x")); },
     "0a 01 73 12 01 66 1a 01 78"},
    {"PasswdLinkRequest empty password",
     [] { return built(PasswdLinkRequest::builder().setSessionId("s").setFileId("f").setNewPasswd("")); }, "0a 01 73 12 01 66 1a 00"},
    {"PasswdLinkRequest without password", [] { return built(PasswdLinkRequest::builder().setSessionId("s").setFileId("f")); },
     "0a 01 73 12 01 66"},
    {"GetWebLinkInfoRequest without ip", [] { return built(GetWebLinkInfoRequest::builder().setExtraCode("")); }, "0a 00"},
    {"ReadLinkRequest without ip", [] { return built(ReadLinkRequest::builder().setExtraCode("").setNetwork("")); }, "0a 00 12 00"},
    {"UpLinkRequest", [] { return built(UpLinkRequest::builder().setExtraCode("").setIp("")); }, "0a 00 12 00"},
    {"DownLinkRequest", [] { return built(DownLinkRequest::builder().setIp("").setExtraCode("")); }, "0a 00 12 00"},
    {"SaveLinkFileRequest without parent", [] { return built(SaveLinkFileRequest::builder().setSessionId("").setExtraCode("")); },
     "0a 00 12 00"},
    {"SaveLinkFileRequest empty parent",
     [] { return built(SaveLinkFileRequest::builder().setSessionId("").setExtraCode("").setParentId("")); }, "0a 00 12 00 1a 00"},
};

// Makes a name gtest accepts, as parameter names may hold only letters, digits and underscores:
// "ListRequest root" becomes "ListRequest_root". The cast is needed because isalnum is undefined
// for negative char values.
std::string caseName(const char* what) {
    std::string name;
    for (const char* p = what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// Each row becomes a test of its own, such as
// Appsvr/AppsvrRequestBytes.EncodesExactly/ListRequest_root, so one wrong encoding does not hide
// the others.
INSTANTIATE_TEST_SUITE_P(Appsvr, AppsvrRequestBytes, ::testing::ValuesIn(kRequestBytes),
                         [](const ::testing::TestParamInfo<Encoding>& info) { return caseName(info.param.what); });

// ---------------------------------------------------------------------------
// Requests lacking one required field do not build; each with the field builds.

struct Incomplete {
    // Message type and the field or ticket state under test; used only to label a failure.
    const char* what;
    // Leaves out, or makes incomplete, just the thing named in what, and is expected to return
    // false. Some rows add an optional field such as opTime or siteId, to show that it cannot make
    // up for a required one.
    std::function<bool()> buildsWithout;
    // Supplies what the other function lacked and is expected to return true. This proves that the
    // refusal came from that field and not from something else the row forgot.
    std::function<bool()> buildsWith;
};

// Presence decides, not the value: the fields are mostly filled with "" and 0, and setCached(0) is
// enough to make a ListRequest build. A new required field in a schema breaks the buildsWith half
// of its rows until they set it.
TEST(AppsvrRequests, EachRequiredFieldIsNeededToBuild) {
    using schematest::completeTicket;
    const Incomplete cases[] = {
        {"ListRequest cached", [] { return builds(ListRequest::builder().setSessionId("").setFolderId("/").setPartition(0)); },
         [] { return builds(ListRequest::builder().setSessionId("").setFolderId("/").setPartition(0).setCached(0)); }},
        {"ListRequest partition", [] { return builds(ListRequest::builder().setSessionId("").setFolderId("/").setCached(0)); },
         [] { return builds(ListRequest::builder().setSessionId("").setFolderId("/").setCached(0).setPartition(0)); }},
        {"InfoRequest partition", [] { return builds(InfoRequest::builder().setSessionId("").setFileId("").setOpTime(1)); },
         [] { return builds(InfoRequest::builder().setSessionId("").setFileId("").setOpTime(1).setPartition(0)); }},
        {"OpenWriteRequest fileSize",
         [] { return builds(OpenWriteRequest::builder().setSessionId("").setParentId("").setFileName("").setPartition(0)); },
         [] { return builds(OpenWriteRequest::builder().setSessionId("").setParentId("").setFileName("").setPartition(0).setFileSize(0)); }},
        {"OpenWriteRequest partition",
         [] { return builds(OpenWriteRequest::builder().setSessionId("").setParentId("").setFileName("").setFileSize(0).setSiteId(1)); },
         [] { return builds(OpenWriteRequest::builder().setSessionId("").setParentId("").setFileName("").setFileSize(0).setPartition(0)); }},
        {"OpenReadRequest fileId",
         [] { return builds(OpenReadRequest::builder().setSessionId("").setParentId("").setFileName("").setPartition(0)); },
         [] { return builds(OpenReadRequest::builder().setSessionId("").setParentId("").setFileName("").setPartition(0).setFileId("")); }},
        {"CloseFileRequest fileToken",
         [] { return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0)); },
         [] { return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0).setFileToken(completeTicket())); }},
        // The default ticket is present but lacks its own required fields.
        {"CloseFileRequest default ticket",
         [] {
             return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0).setFileToken(
                 FileToken::defaultInstance()));
         },
         [] { return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0).setFileToken(completeTicket())); }},
        {"CloseFileRequest ticket without network",
         [] {
             // Takes one required field out of the ticket. buildPartial hands the ticket over
             // without checking it, so the refusal tested here is the request's own check of the
             // nested record.
             auto t = schematest::ticketBuilder();
             t.clearNetwork();
             return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0).setFileToken(t.buildPartial()));
         },
         [] { return builds(CloseFileRequest::builder().setSessionId("").setFileName("").setPartition(0).setFileToken(completeTicket())); }},
        {"OpenThumbsRequest partition", [] { return builds(OpenThumbsRequest::builder().setSessionId("").addFileIds("a")); },
         [] { return builds(OpenThumbsRequest::builder().setSessionId("").addFileIds("a").setPartition(0)); }},
        {"GetSpaceRequest sessionId", [] { return builds(GetSpaceRequest::builder()); },
         [] { return builds(GetSpaceRequest::builder().setSessionId("")); }},
        {"DeleteRequest option", [] { return builds(DeleteRequest::builder().setSessionId("").setFileId("").setPartition(0)); },
         [] { return builds(DeleteRequest::builder().setSessionId("").setFileId("").setPartition(0).setOption(0)); }},
        {"RenameRequest newName",
         [] { return builds(RenameRequest::builder().setSessionId("").setFileId("").setPartition(0).setClientTime(1)); },
         [] { return builds(RenameRequest::builder().setSessionId("").setFileId("").setPartition(0).setNewName("")); }},
        {"MkDirRequest partition", [] { return builds(MkDirRequest::builder().setSessionId("").setParentId("").setFolderName("")); },
         [] { return builds(MkDirRequest::builder().setSessionId("").setParentId("").setFolderName("").setPartition(0)); }},
        {"MoveRequest partition",
         [] { return builds(MoveRequest::builder().setSessionId("").setFileId("").setDestParentId("").setOption(0)); },
         [] { return builds(MoveRequest::builder().setSessionId("").setFileId("").setDestParentId("").setPartition(0)); }},
        {"CopyRequest destParentId", [] { return builds(CopyRequest::builder().setSessionId("").setFileId("").setPartition(0)); },
         [] { return builds(CopyRequest::builder().setSessionId("").setFileId("").setPartition(0).setDestParentId("")); }},
        {"RestoreRequest destParentId", [] { return builds(RestoreRequest::builder().setSessionId("").setFileId("")); },
         [] { return builds(RestoreRequest::builder().setSessionId("").setFileId("").setDestParentId("")); }},
        {"PersistRequest fileId", [] { return builds(PersistRequest::builder().setSessionId("").setDestParentId("").setOption(1)); },
         [] { return builds(PersistRequest::builder().setSessionId("").setDestParentId("").setFileId("")); }},
        {"LinkListRequest sessionId", [] { return builds(LinkListRequest::builder()); },
         [] { return builds(LinkListRequest::builder().setSessionId("")); }},
        {"AddLinkRequest fileId", [] { return builds(AddLinkRequest::builder().setSessionId("")); },
         [] { return builds(AddLinkRequest::builder().setSessionId("").setFileId("")); }},
        {"EditLinkRequest fileId", [] { return builds(EditLinkRequest::builder().setSessionId("").setDescription("d")); },
         [] { return builds(EditLinkRequest::builder().setSessionId("").setFileId("")); }},
        {"PasswdLinkRequest sessionId", [] { return builds(PasswdLinkRequest::builder().setFileId("").setNewPasswd("p")); },
         [] { return builds(PasswdLinkRequest::builder().setFileId("").setSessionId("")); }},
        {"GetWebLinkInfoRequest extraCode", [] { return builds(GetWebLinkInfoRequest::builder().setIp("")); },
         [] { return builds(GetWebLinkInfoRequest::builder().setExtraCode("")); }},
        {"ReadLinkRequest network", [] { return builds(ReadLinkRequest::builder().setExtraCode("").setIp("")); },
         [] { return builds(ReadLinkRequest::builder().setExtraCode("").setNetwork("")); }},
        {"UpLinkRequest ip", [] { return builds(UpLinkRequest::builder().setExtraCode("")); },
         [] { return builds(UpLinkRequest::builder().setExtraCode("").setIp("")); }},
        {"DownLinkRequest ip", [] { return builds(DownLinkRequest::builder().setExtraCode("")); },
         [] { return builds(DownLinkRequest::builder().setExtraCode("").setIp("")); }},
        {"SaveLinkFileRequest extraCode", [] { return builds(SaveLinkFileRequest::builder().setSessionId("").setParentId("")); },
         [] { return builds(SaveLinkFileRequest::builder().setSessionId("").setExtraCode("")); }},
    };
    // The checks are EXPECT and not ASSERT, so a failing row does not keep the later ones from
    // running.
    for (const Incomplete& c : cases) {
        EXPECT_FALSE(c.buildsWithout()) << c.what;
        EXPECT_TRUE(c.buildsWith()) << c.what;
    }
}

// The partition is left out on purpose. build must throw without using up the fields already set,
// because the same builder then delivers them through buildPartial, in a message that reports
// itself as uninitialised.
TEST(AppsvrRequests, BuildPartialHandsOutTheIncompleteRequest) {
    auto b = MoveRequest::builder();
    b.setSessionId("s").setFileId("f").setDestParentId("d");
    EXPECT_THROW(b.build(), MissingRequiredFieldError);
    auto m = b.buildPartial();  // build kept the message after failing
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->isInitialized());
    EXPECT_FALSE(m->hasPartition());
    // The missing field leaves no trace: there is no tag 20 at the end, while a partition set to 0
    // would have added 20 00.
    EXPECT_EQ(hex(m->data()), hex(bytes("0a 01 73 12 01 66 1a 01 64")));
}

// ---------------------------------------------------------------------------
// Every reply: the error record decides; records without required fields never do.

struct ReplyType {
    // Used unchanged as the gtest parameter name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    // A plain function pointer to one instance of parseOutcome, which lets a single test body
    // serve all the reply types in the table.
    Outcome (*parse)(std::string_view);
    Outcome withEmptyField2;  // "0a 02 08 00 12 00": field 2 present and empty
};

// A row's outcome follows from what field 2 is in that type. An empty record without required
// fields passes, as does an empty string such as SaveLinkFileResponse's fileId. An empty ticket or
// thumbnail element fails, because it lacks required fields of its own. Where field 2 is a number
// or is not declared, the bytes are kept as unrecognised and the reply decodes.
const ReplyType kReplies[] = {
    {"ListResponse", &parseOutcome<ListResponse>, Outcome::Decoded},
    {"InfoResponse", &parseOutcome<InfoResponse>, Outcome::Decoded},
    {"OpenWriteResponse", &parseOutcome<OpenWriteResponse>, Outcome::Decoded},  // int32 field 2 with wire type 2: unrecognised
    {"OpenReadResponse", &parseOutcome<OpenReadResponse>, Outcome::MissingRequiredField},   // empty ticket
    {"CloseFileResponse", &parseOutcome<CloseFileResponse>, Outcome::Decoded},
    {"OpenThumbResponse", &parseOutcome<OpenThumbResponse>, Outcome::MissingRequiredField},  // empty ticket
    {"OpenThumbsResponse", &parseOutcome<OpenThumbsResponse>, Outcome::MissingRequiredField},  // element without error
    {"GetSpaceResponse", &parseOutcome<GetSpaceResponse>, Outcome::Decoded},
    {"GetFlowResponse", &parseOutcome<GetFlowResponse>, Outcome::Decoded},
    {"RewardSpaceResponse", &parseOutcome<RewardSpaceResponse>, Outcome::Decoded},
    {"DeleteResponse", &parseOutcome<DeleteResponse>, Outcome::Decoded},
    {"RenameResponse", &parseOutcome<RenameResponse>, Outcome::Decoded},
    {"MkDirResponse", &parseOutcome<MkDirResponse>, Outcome::Decoded},
    {"MoveResponse", &parseOutcome<MoveResponse>, Outcome::Decoded},
    {"CopyResponse", &parseOutcome<CopyResponse>, Outcome::Decoded},
    {"RestoreResponse", &parseOutcome<RestoreResponse>, Outcome::Decoded},
    {"PersistResponse", &parseOutcome<PersistResponse>, Outcome::Decoded},
    {"LinkListResponse", &parseOutcome<LinkListResponse>, Outcome::Decoded},
    {"LinkInfoResponse", &parseOutcome<LinkInfoResponse>, Outcome::Decoded},
    {"AddLinkResponse", &parseOutcome<AddLinkResponse>, Outcome::Decoded},
    {"CancelLinkResponse", &parseOutcome<CancelLinkResponse>, Outcome::Decoded},
    {"RenewalLinkResponse", &parseOutcome<RenewalLinkResponse>, Outcome::Decoded},
    {"EditLinkResponse", &parseOutcome<EditLinkResponse>, Outcome::Decoded},
    {"PasswdLinkResponse", &parseOutcome<PasswdLinkResponse>, Outcome::Decoded},
    {"GetWebLinkInfoResponse", &parseOutcome<GetWebLinkInfoResponse>, Outcome::Decoded},
    {"ReadLinkResponse", &parseOutcome<ReadLinkResponse>, Outcome::MissingRequiredField},  // empty ticket
    {"UpLinkResponse", &parseOutcome<UpLinkResponse>, Outcome::Decoded},                   // unrecognised field 2
    {"DownLinkResponse", &parseOutcome<DownLinkResponse>, Outcome::Decoded},
    {"SaveLinkFileResponse", &parseOutcome<SaveLinkFileResponse>, Outcome::Decoded},
};

void PrintTo(const ReplyType& r, std::ostream* os) { *os << r.name; }

class AppsvrReply : public ::testing::TestWithParam<ReplyType> {};

// Two kinds of failure are kept apart. Bytes that cannot be split into fields are MalformedInput;
// bytes that split properly but leave the error record or its code absent are
// MissingRequiredField. An unrecognised field causes neither.
TEST_P(AppsvrReply, DecodesOnlyWithACompleteErrorRecord) {
    const ReplyType& r = GetParam();
    // The body 0a 02 08 00 is field 1, the error record, with length 2, holding its own field 1,
    // the code, as varint 0. The malformed rows damage this start or put a bad tag behind it, so
    // the complete error record cannot rescue them.
    const DecodeCase cases[] = {
        {"0a 02 08 00", Outcome::Decoded},
        {"0a 03 08 d2 0f", Outcome::Decoded},                 // code 2002
        {"", Outcome::MissingRequiredField},                  // empty body
        {"0a 00", Outcome::MissingRequiredField},             // error without code
        {"0a 02 12 00", Outcome::MissingRequiredField},       // error with msg only
        {"08 00", Outcome::MissingRequiredField},             // field 1 as a varint: unrecognised
        {"0a 02 08", Outcome::MalformedInput},                // cut inside the error record
        {"0a 05 08 00", Outcome::MalformedInput},             // record longer than the input
        {"0a 02 08 00 00", Outcome::MalformedInput},          // zero tag
        {"0a 02 08 00 0c", Outcome::MalformedInput},          // end-group closing nothing
        {"0a 02 08 00 0f", Outcome::MalformedInput},          // wire type 7
        {"0a 02 08 00 12 00", r.withEmptyField2},
    };
    // The row's name and the hex body are printed together, since the same body is run for all the
    // types.
    for (const auto& c : cases) EXPECT_EQ(r.parse(bytes(c.hex)), c.expected) << r.name << " on " << c.hex;
}

INSTANTIATE_TEST_SUITE_P(Appsvr, AppsvrReply, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyType>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Listing and information.

TEST(ListResponse, ErrorOnlyHasNoListAndDefaultRecords) {
    // Absent fields answer in two ways. The repeated field gives a null list, and a null element
    // for an index, so callers have to check it. A single record gives the default instance, so a
    // chain such as user()->totalPersistSpace() can be read without a check.
    auto r = ListResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_EQ(r->error()->code(), 0);
    EXPECT_EQ(r->fileListList(), nullptr);
    EXPECT_EQ(r->fileListAtIndex(0), nullptr);
    EXPECT_FALSE(r->hasFile());
    // This compares pointers: the absent record is the shared default object itself and not a
    // fresh empty one. hasFile() is what tells absent from present.
    EXPECT_EQ(r->file(), FileInfo3::defaultInstance());
    EXPECT_FALSE(r->hasUser());
    EXPECT_EQ(r->user(), UserInfo3::defaultInstance());
    EXPECT_EQ(r->user()->totalPersistSpace(), 0);
}

TEST(ListResponse, EntriesKeepWireOrder) {
    // Each 1a 00 is an entry of length 0. Empty entries are counted and keep their places, so the
    // list has two elements although neither has any field set.
    auto empty = ListResponse::parseFromData(bytes("0a 02 08 00 1a 00 1a 00"));
    ASSERT_NE(empty->fileListList(), nullptr);
    ASSERT_EQ(empty->fileListList()->size(), 2u);
    EXPECT_FALSE(empty->fileListAtIndex(1)->hasId());

    // An entry such as 1a 03 0a 01 61 is field 3 with length 3, holding id "a". The 22 00 after
    // the first entry is an empty user record, which must neither end the list nor start a new
    // one.
    auto three = ListResponse::parseFromData(bytes("0a 02 08 00 1a 03 0a 01 61 22 00 1a 03 0a 01 62 1a 03 0a 01 63"));
    ASSERT_EQ(three->fileListList()->size(), 3u);
    EXPECT_EQ(three->fileListAtIndex(0)->id(), "a");
    EXPECT_EQ(three->fileListAtIndex(1)->id(), "b");
    EXPECT_EQ(three->fileListAtIndex(2)->id(), "c");
    EXPECT_TRUE(three->hasUser());  // field 4 between the entries
    // The encoding differs from the input: fields are written by number, so the three entries come
    // out together and the user record moves behind them.
    EXPECT_EQ(hex(three->data()), hex(bytes("0a 02 08 00 1a 03 0a 01 61 1a 03 0a 01 62 1a 03 0a 01 63 22 00")));
}

TEST(ListResponse, RepeatedRecordFieldsMergeLaterWins) {
    // file: {id a, name b} then {name c}; user: {1: 5, 2: 6} then {1: 7}.
    auto r = ListResponse::parseFromData(
        bytes("0a 02 08 00 12 06 0a 01 61 22 01 62 22 04 08 05 10 06 12 03 22 01 63 22 02 08 07"));
    // The second file record has no id, so "a" from the first one survives; the same goes for
    // usedPersistSpace below, which stays 6 while totalPersistSpace goes from 5 to 7.
    EXPECT_EQ(r->file()->id(), "a");
    EXPECT_EQ(r->file()->name(), "c");
    EXPECT_EQ(r->user()->totalPersistSpace(), 7);
    EXPECT_EQ(r->user()->usedPersistSpace(), 6);
    // Neither user record carried a badge, and merging must not mark it as present.
    EXPECT_FALSE(r->user()->hasBadge());
}

TEST(InfoResponse, ReadsFileAndUser) {
    // The file record holds id "a", parentId "/" and an empty name. The user is field 3 here (tag
    // 1a) but field 4 in ListResponse (tag 22), so the bytes of the two replies cannot be swapped.
    auto r = InfoResponse::parseFromData(bytes("0a 02 08 00 12 08 0a 01 61 12 01 2f 22 00 1a 02 08 01"));
    EXPECT_EQ(r->file()->id(), "a");
    EXPECT_EQ(r->file()->parentId(), "/");
    // 22 00 sends a name of length 0: present, though its value is the same as that of an absent
    // one.
    EXPECT_TRUE(r->file()->hasName());
    EXPECT_EQ(r->file()->name(), "");
    EXPECT_EQ(r->user()->totalPersistSpace(), 1);
}

TEST(ListRequest, NamedFieldWithAnotherWireTypeIsUnrecognised) {
    // cached (4) arrives length-delimited: it is kept unrecognised, so cached
    // counts as absent and the request does not decode.
    EXPECT_EQ(parseOutcome<ListRequest>(bytes("0a 00 12 00 22 00 28 00")), Outcome::MissingRequiredField);
    // mergeFromData does not ask for required fields, so the builder takes the same kind of input
    // that parsing refuses and can be completed afterwards.
    auto b = ListRequest::builder();
    b.mergeFromData(bytes("0a 00 12 00 22 01 78 28 00"));
    EXPECT_FALSE(b.hasCached());
    b.setCached(0);
    // The declared fields come first in number order, then the unrecognised one. Field 4 therefore
    // appears twice: as the varint 20 00 that was set here, and as the length-delimited 22 01 78
    // kept from the input.
    EXPECT_EQ(hex(b.build()->data()), hex(bytes("0a 00 12 00 20 00 28 00 22 01 78")));
}

// ---------------------------------------------------------------------------
// Transfers.

TEST(OpenWriteRequest, FieldFiveIsUnrecognisedAndWrittenAfterFieldTen) {
    // 28 05 is field 5 as a varint, a number this request does not declare. It sits between
    // sessionId and parentId to show that an unknown field does not disturb the known ones around
    // it.
    auto r = OpenWriteRequest::parseFromData(bytes("0a 01 73 28 05 12 01 70 1a 01 6e 20 e8 07 30 00 50 09"));
    EXPECT_EQ(r->fileSize(), 1000);
    EXPECT_EQ(r->partition(), 0);
    EXPECT_EQ(r->siteId(), 9);
    const UnknownField* five = r->unknownFields().field(5);
    // Checked before the pointer is used, since a number that never arrived has no entry.
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->varints, std::vector<uint64_t>{5});
    EXPECT_EQ(hex(r->data()), hex(bytes("0a 01 73 12 01 70 1a 01 6e 20 e8 07 30 00 50 09 28 05")));
    // The size must count the two bytes of the unrecognised field as well.
    EXPECT_EQ(static_cast<size_t>(r->serializedSize()), r->data().size());
}

TEST(OpenWriteResponse, FileExistsWithoutTicket) {
    // 10 01 is field 2 as a varint, the fileExists flag; no field 3 follows, so there is no
    // ticket.
    auto r = OpenWriteResponse::parseFromData(bytes("0a 02 08 00 10 01"));
    EXPECT_EQ(r->error()->code(), 0);
    EXPECT_EQ(r->fileExists(), 1);
    EXPECT_FALSE(r->hasFileToken());
    EXPECT_EQ(r->fileToken(), FileToken::defaultInstance());
    // The default ticket has none of its required fields, so it can be read but would not pass a
    // build. hasFileToken() has to be asked before the ticket is put to use.
    EXPECT_FALSE(r->fileToken()->isInitialized());
}

TEST(OpenWriteResponse, AlreadyExistsCodeEncodesInFiveBytes) {
    // The code 2002 is d2 0f: its low seven bits, 52 hex, with the continuation bit, then 2002 >>
    // 7 = 15. With the code's tag 08 and the record's 0a 03 that makes five bytes.
    auto r = OpenWriteResponse::builder().setErrorBuilder(Error::builder().setCode(2002)).build();
    EXPECT_EQ(hex(r->data()), hex(bytes("0a 03 08 d2 0f")));
    // The bytes of one reply type can be read as another here, because the error record is field 1
    // in both.
    EXPECT_EQ(CloseFileResponse::parseFromData(r->data())->error()->code(), 2002);
}

TEST(TransferReplies, PresentTicketMustBeComplete) {
    const std::string ticket = bytes(schematest::kTicketHex);
    const std::string noNetwork = ticket.substr(0, ticket.size() - 2);  // drops "52 00"
    // Puts a ticket under the given field number behind a good error record. Field 3 gives the tag
    // 3 << 3 | 2 = 1a, and field 2 gives 12. Tag and length are one byte each, which holds only
    // for field numbers below 16 and tickets shorter than 128 bytes.
    auto with = [](int field, const std::string& t) {
        return bytes("0a 02 08 00") + static_cast<char>(field << 3 | 2) + static_cast<char>(t.size()) + t;
    };
    EXPECT_EQ(parseOutcome<OpenWriteResponse>(with(3, ticket)), Outcome::Decoded);
    // The length byte is taken from the shortened ticket, so the input is well formed and the
    // missing network is the only reason to refuse it.
    EXPECT_EQ(parseOutcome<OpenWriteResponse>(with(3, noNetwork)), Outcome::MissingRequiredField);
    EXPECT_EQ(parseOutcome<OpenReadResponse>(with(2, ticket)), Outcome::Decoded);
    EXPECT_EQ(parseOutcome<OpenReadResponse>(with(2, noNetwork)), Outcome::MissingRequiredField);
    EXPECT_EQ(parseOutcome<ReadLinkResponse>(with(2, ticket)), Outcome::Decoded);
    EXPECT_EQ(parseOutcome<ReadLinkResponse>(with(2, noNetwork)), Outcome::MissingRequiredField);
    EXPECT_EQ(parseOutcome<OpenThumbResponse>(with(2, noNetwork)), Outcome::MissingRequiredField);
    // CloseFileResponse has no ticket: its field 3 is a UserInfo3, which has
    // no required field, so the same bytes read as one pass.
    EXPECT_EQ(parseOutcome<CloseFileResponse>(with(3, noNetwork)), Outcome::Decoded);
}

TEST(OpenReadResponse, BlockUrlsInOrderAndAbsentList) {
    auto two = OpenReadResponse::parseFromData(bytes("0a 02 08 00 1a 01 61 1a 01 62"));
    ASSERT_NE(two->blockUrlsList(), nullptr);
    // The accessors return pointers so that an absent list can be told apart; the text is reached
    // only after the null check.
    EXPECT_EQ(*two->blockUrlsList(), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(two->blockUrlsAtIndex(1), nullptr);
    EXPECT_EQ(*two->blockUrlsAtIndex(1), "b");
    // No ticket: the default one, siteId 0, the old-format road.
    EXPECT_FALSE(two->hasFileToken());
    EXPECT_EQ(two->fileToken()->siteId(), 0);

    // 20 07 is field 4, the proxySiteId. A later field being present does not bring the absent
    // list into being.
    auto none = OpenReadResponse::parseFromData(bytes("0a 02 08 00 20 07"));
    EXPECT_EQ(none->blockUrlsList(), nullptr);
    EXPECT_EQ(none->blockUrlsAtIndex(0), nullptr);
    EXPECT_EQ(none->proxySiteId(), 7);
}

TEST(OpenReadResponse, TicketReadNodeByPresenceOfDownloadId) {
    // A complete ticket with siteId 4 and downloadId present as 0.
    const std::string t = bytes("0a 00 12 00 18 00 20 04 2a 00 30 00 38 00 40 00 4a 00 52 00 68 00");
    // t is eleven fields of two bytes, so its length of 22 fits the single length byte written
    // here. The closing 68 00 is field 13, the downloadId.
    auto r = OpenReadResponse::parseFromData(bytes("0a 02 08 00 12") + static_cast<char>(t.size()) + t);
    EXPECT_EQ(r->fileToken()->siteId(), 4);
    EXPECT_TRUE(r->fileToken()->hasDownloadId());
    // The value 0 is also what an absent downloadId would be expected to read as, so only the
    // presence check above separates the two cases.
    EXPECT_EQ(r->fileToken()->downloadId(), 0);
    // Skips the four bytes of the error record and the ticket's tag and length, which leaves the
    // nested ticket alone for the comparison.
    EXPECT_EQ(r->data().substr(4 + 2), t);  // the ticket travels back unchanged
}

TEST(CloseFileResponse, UploadCloseCarriesTheFile) {
    // An error code other than 0 does not stop the rest from being read: the reply carries code
    // 2002 and the file record side by side.
    auto r = CloseFileResponse::parseFromData(bytes("0a 03 08 d2 0f 12 03 0a 01 61"));
    EXPECT_EQ(r->error()->code(), 2002);
    EXPECT_EQ(r->file()->id(), "a");
    EXPECT_FALSE(r->hasUser());
}

// ---------------------------------------------------------------------------
// Thumbnail tickets.

TEST(OpenThumbsResponse, EveryElementIsChecked) {
    // An element such as 12 04 0a 02 08 00 is field 2 with length 4, wrapping an error record with
    // code 0. The check goes down through the elements into their error records and tickets, so
    // one incomplete element refuses the whole reply, even behind a complete one. In the last row
    // the element claims four bytes and only three are left.
    const DecodeCase cases[] = {
        {"0a 02 08 00", Outcome::Decoded},
        {"0a 02 08 00 12 04 0a 02 08 00", Outcome::Decoded},
        {"0a 02 08 01 12 04 0a 02 08 00", Outcome::Decoded},            // reply code 1
        {"0a 02 08 00 12 04 0a 02 08 05 12 04 0a 02 08 00", Outcome::Decoded},  // an element's own code is not looked at
        {"0a 02 08 00 12 00", Outcome::MissingRequiredField},            // element without error
        {"0a 02 08 00 12 04 0a 02 08 00 12 00", Outcome::MissingRequiredField},  // complete, then empty
        {"0a 02 08 00 12 02 0a 00", Outcome::MissingRequiredField},      // element error without code
        {"0a 02 08 00 12 06 0a 02 08 00 12 00", Outcome::MissingRequiredField},  // element with an empty ticket
        {"0a 02 08 00 12 04 0a 02 08", Outcome::MalformedInput},         // element runs past the end
    };
    for (const auto& c : cases) EXPECT_EQ(parseOutcome<OpenThumbsResponse>(bytes(c.hex)), c.expected) << c.hex;
}

TEST(OpenThumbsResponse, ElementsWithAndWithoutTickets) {
    const std::string t = bytes(schematest::kTicketHex);
    // The second element in full: its error record, the ticket as field 2 and proxySiteId 3 as
    // field 3.
    const std::string withTicket = bytes("0a 02 08 00 12") + static_cast<char>(t.size()) + t + bytes("18 03");
    // The element's length is written as one byte, so it has to stay below 128 bytes for this body
    // to be well formed.
    const std::string bodies = bytes("0a 02 08 00 12 04 0a 02 08 00 12") + static_cast<char>(withTicket.size()) + withTicket;
    auto r = OpenThumbsResponse::parseFromData(bodies);
    ASSERT_NE(r->openThumbResponsesList(), nullptr);
    ASSERT_EQ(r->openThumbResponsesList()->size(), 2u);
    auto first = r->openThumbResponsesAtIndex(0);
    EXPECT_FALSE(first->hasFileToken());
    EXPECT_EQ(first->fileToken(), FileToken::defaultInstance());
    auto second = r->openThumbResponsesAtIndex(1);
    // A ticket inside a list element is parsed as fully as a top-level one, and the parsed copy
    // knows that its required fields are there.
    EXPECT_TRUE(second->fileToken()->isInitialized());
    EXPECT_EQ(second->proxySiteId(), 3);
    // The body was put together in field order at both levels, so the encoding must give back
    // exactly the same bytes.
    EXPECT_EQ(hex(r->data()), hex(bodies));

    auto none = OpenThumbsResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_EQ(none->openThumbResponsesList(), nullptr);
    EXPECT_EQ(none->openThumbResponsesAtIndex(0), nullptr);
}

TEST(OpenThumbsResponse, MergeAppendsAfterPresentElements) {
    // Makes a complete element whose proxySiteId serves as its label, so that the order after the
    // merge can be read off.
    auto element = [](int32_t proxy) {
        return OpenThumbResponse::builder().setErrorBuilder(Error::builder().setCode(0)).setProxySiteId(proxy).build();
    };
    auto other = OpenThumbsResponse::builder()
                     .setErrorBuilder(Error::builder().setCode(0).setMsg("m"))
                     .addOpenThumbResponses(element(2))
                     .addOpenThumbResponses(element(3))
                     .build();
    auto b = OpenThumbsResponse::builder();
    b.setErrorBuilder(Error::builder().setCode(1)).addOpenThumbResponses(element(1));
    // The builder holds element 1 and the other message holds 2 and 3. The merge must append,
    // giving 1, 2, 3; replacing the list or merging element by element would lose one of them.
    b.mergeFrom(*other);
    ASSERT_EQ(b.openThumbResponsesList().size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.openThumbResponsesAtIndex(i)->proxySiteId(), i + 1);
    EXPECT_EQ(b.openThumbResponsesAtIndex(1), other->openThumbResponsesAtIndex(0));  // shared, not copied
    // The error record is merged field by field. Code 0 replaces 1 because it is present, although
    // zero, and msg is added because only the other message had it.
    EXPECT_EQ(b.error()->code(), 0);
    EXPECT_EQ(b.error()->msg(), "m");
}

TEST(OpenThumbsRequest, FileIdsDecodeAndMergeInOrder) {
    auto r = OpenThumbsRequest::parseFromData(bytes("0a 00 12 01 61 12 01 62 18 00"));
    ASSERT_NE(r->fileIdsList(), nullptr);
    EXPECT_EQ(*r->fileIdsList(), (std::vector<std::string>{"a", "b"}));
    auto b = OpenThumbsRequest::builder();
    // The id already in the builder stays in front, and the decoded ones follow in their own
    // order.
    b.addFileIds("z").mergeFrom(*r);
    EXPECT_EQ(b.fileIdsList(), (std::vector<std::string>{"z", "a", "b"}));

    EXPECT_EQ(OpenThumbsRequest::parseFromData(bytes("0a 00 18 00"))->fileIdsList(), nullptr);
    // addAll with nothing still makes the list.
    auto made = OpenThumbsRequest::builder().setSessionId("").setPartition(0).addAllFileIds({}).build();
    // An empty list and an absent one differ only in memory. Both are written as 0a 00 18 00,
    // which decodes to a null list above, so the distinction is lost once the request has been
    // sent.
    ASSERT_NE(made->fileIdsList(), nullptr);
    EXPECT_TRUE(made->fileIdsList()->empty());
}

// ---------------------------------------------------------------------------
// Space, delete, rename, make folder, move and the like: shared layouts.

TEST(AppsvrReplies, SharedLayoutsReadAcross) {
    // The values would expose a narrowing: 1 << 32 cut to 32 bits would read as 0, and -1 shows
    // that the sign survives.
    auto space = GetSpaceResponse::builder()
                     .setErrorBuilder(Error::builder().setCode(0))
                     .setUserBuilder(UserInfo3::builder().setTotalPersistSpace(int64_t{1} << 32).setTotalFileCount(-1))
                     .build();
    // The two reply types use the same field numbers, so the bytes of one can be read as the
    // other. Changing a field number in just one of them breaks this.
    auto reward = RewardSpaceResponse::parseFromData(space->data());
    EXPECT_EQ(reward->user()->totalPersistSpace(), int64_t{1} << 32);
    EXPECT_EQ(reward->user()->totalFileCount(), -1);
    EXPECT_EQ(reward->data(), space->data());
    EXPECT_EQ(GetSpaceResponse::parseFromData(reward->data())->data(), space->data());
    EXPECT_EQ(DeleteResponse::parseFromData(space->data())->data(), space->data());

    // Rename's bytes are MkDir's first three fields; MkDir's field 4 is
    // unrecognised to Rename and written back last.
    const std::string mkdir = bytes("0a 02 08 00 12 03 0a 01 61 1a 00 22 03 22 01 78");
    auto rename = RenameResponse::parseFromData(mkdir);
    EXPECT_EQ(rename->file()->id(), "a");
    ASSERT_NE(rename->unknownFields().field(4), nullptr);
    // The unrecognised existsFile record is written back byte for byte, so passing the reply
    // through RenameResponse loses nothing.
    EXPECT_EQ(rename->data(), mkdir);
    // The same reply without field 4 has no existsFile, and the accessor falls back to the default
    // record.
    auto asMkdir = MkDirResponse::parseFromData(bytes("0a 02 08 00 12 03 0a 01 61 1a 00"));
    EXPECT_FALSE(asMkdir->hasExistsFile());
    EXPECT_EQ(asMkdir->existsFile(), FileInfo3::defaultInstance());
}

TEST(MkDirResponse, SecondOccurrencesMergeIntoOneRecordEach) {
    // The two records arrive interleaved: file {id a, name b}, existsFile {id x}, file {name c},
    // existsFile {name y}. Each piece must join the record with its own field number, although
    // both are of the same type.
    auto r = MkDirResponse::parseFromData(
        bytes("0a 02 08 00 12 06 0a 01 61 22 01 62 22 03 0a 01 78 12 03 22 01 63 22 03 22 01 79"));
    EXPECT_EQ(r->file()->id(), "a");
    EXPECT_EQ(r->file()->name(), "c");
    EXPECT_EQ(r->existsFile()->id(), "x");
    EXPECT_EQ(r->existsFile()->name(), "y");
    EXPECT_FALSE(r->hasUser());
}

TEST(MoveResponse, ErrorOnlyAndLaterScalarsWin) {
    auto r = MoveResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_FALSE(r->hasFile());
    EXPECT_EQ(r->file(), FileInfo3::defaultInstance());
    EXPECT_EQ(r->user(), UserInfo3::defaultInstance());
    // code 5, then code 0 in a second error record.
    EXPECT_EQ(CopyResponse::parseFromData(bytes("0a 02 08 05 0a 02 08 00"))->error()->code(), 0);
    // RestoreRequest has no option, so the closing 20 01 is an unrecognised field 4.
    // PersistRequest, otherwise laid out the same, declares its option there.
    auto restore = RestoreRequest::parseFromData(bytes("0a 01 73 12 01 66 1a 01 64 20 01"));
    ASSERT_NE(restore->unknownFields().field(4), nullptr);
    auto persist = PersistRequest::parseFromData(bytes("0a 01 73 12 01 66 1a 01 64 28 01 20 02"));
    EXPECT_EQ(persist->option(), 2);
    ASSERT_NE(persist->unknownFields().field(5), nullptr);
    // Field 5 came in ahead of the option but is unrecognised, so it goes out behind it: 20 02,
    // then 28 01.
    EXPECT_EQ(hex(persist->data()), hex(bytes("0a 01 73 12 01 66 1a 01 64 20 02 28 01")));
}

// ---------------------------------------------------------------------------
// Share links and share codes.

TEST(LinkListResponse, ListAbsentOrInWireOrder) {
    auto none = LinkListResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_EQ(none->linkListList(), nullptr);
    EXPECT_EQ(none->linkListAtIndex(0), nullptr);
    // The builder's accessor returns a list and not a pointer, so a prototype without links shows
    // up as an empty list where the message itself gives null.
    EXPECT_TRUE(LinkListResponse::builderWithPrototype(*none).linkListList().empty());

    // Links and user records alternate on the wire. The three links are appended to one list,
    // while the two user records, {1: 1} and {2: 2}, merge into a single user with both fields.
    auto three = LinkListResponse::parseFromData(
        bytes("0a 02 08 00 1a 03 12 01 61 12 02 08 01 1a 03 12 01 62 12 02 10 02 1a 03 12 01 63"));
    ASSERT_EQ(three->linkListList()->size(), 3u);
    EXPECT_EQ(three->linkListAtIndex(0)->extraCode(), "a");
    EXPECT_EQ(three->linkListAtIndex(2)->extraCode(), "c");
    EXPECT_EQ(three->user()->totalPersistSpace(), 1);
    EXPECT_EQ(three->user()->usedPersistSpace(), 2);
}

TEST(LinkListResponse, MergeAppendsLinksAndMergesRecords) {
    auto b = LinkListResponse::builder();
    // Starts with code 5, a user with only totalPersistSpace, and link "a".
    b.mergeFromData(bytes("0a 02 08 05 12 02 08 01 1a 03 12 01 61"));
    // Brings code 0 with an empty msg, a user with only usedPersistSpace, and links "b" and "c".
    // Reading from bytes and merging a finished message must follow the same rules.
    b.mergeFrom(*LinkListResponse::parseFromData(bytes("0a 04 08 00 12 00 12 02 10 02 1a 03 12 01 62 1a 03 12 01 63")));
    auto m = b.build();
    ASSERT_EQ(m->linkListList()->size(), 3u);
    EXPECT_EQ(m->linkListAtIndex(0)->extraCode(), "a");
    EXPECT_EQ(m->linkListAtIndex(1)->extraCode(), "b");
    // Zero replaces 5 because the second error record carries the code explicitly; a code missing
    // there would have left 5 in place.
    EXPECT_EQ(m->error()->code(), 0);
    // The msg was sent with length 0, and an empty string that was sent still counts as present
    // after the merge.
    EXPECT_TRUE(m->error()->hasMsg());
    EXPECT_EQ(m->user()->totalPersistSpace(), 1);
    EXPECT_EQ(m->user()->usedPersistSpace(), 2);
}

TEST(LinkReplies, FieldsBeyondTheSchemaAndInvalidWord) {
    // The fields arrive in the order 1, 5, 2, 4. Tag 2a is field 5, the invalidWord, and 12 00 is
    // an empty link, which still counts as present.
    auto add = AddLinkResponse::parseFromData(bytes("0a 02 08 00 2a 01 77 12 00 22 00"));
    EXPECT_EQ(add->invalidWord(), "w");
    EXPECT_TRUE(add->hasLink());
    EXPECT_FALSE(add->hasUser());
    EXPECT_EQ(add->user(), UserInfo3::defaultInstance());
    // Field 4 comes out ahead of field 5, so it is a declared field here; an unrecognised one
    // would be written last. CancelLinkResponse below does not declare field 4 and keeps it as
    // unrecognised.
    EXPECT_EQ(hex(add->data()), hex(bytes("0a 02 08 00 12 00 22 00 2a 01 77")));

    auto cancel = CancelLinkResponse::parseFromData(bytes("0a 02 08 00 22 01 78 12 00"));
    ASSERT_NE(cancel->unknownFields().field(4), nullptr);
    EXPECT_EQ(hex(cancel->data()), hex(bytes("0a 02 08 00 12 00 22 01 78")));

    auto passwd = PasswdLinkResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_EQ(passwd->link(), UserLink::defaultInstance());
    EXPECT_EQ(passwd->file(), FileInfo3::defaultInstance());
}

TEST(EditLinkRequest, DescriptionIsAnOrdinaryField) {
    auto b = EditLinkRequest::builder();
    b.setSessionId("s").setFileId("f");
    // An unset description reads as empty text, so only hasDescription() tells whether the request
    // will carry one. An edit without it encodes no field 3 at all.
    EXPECT_EQ(b.description(), "");
    EXPECT_FALSE(b.hasDescription());
    // A character outside ASCII takes more than one byte in UTF-8, so the round trip below also
    // covers a length counted in bytes and not in characters.
    b.setDescription("ü");
    EXPECT_EQ(b.description(), "ü");
    auto m = EditLinkRequest::parseFromData(b.build()->data());
    EXPECT_TRUE(m->hasDescription());
    EXPECT_EQ(m->description(), "ü");
}

TEST(ShareCodeMessages, SameLayoutsAndFieldTwo) {
    auto up = UpLinkRequest::parseFromData(bytes("0a 00 12 00"));
    auto down = DownLinkRequest::parseFromData(bytes("0a 00 12 00"));
    EXPECT_TRUE(up->hasExtraCode() && up->hasIp());
    EXPECT_TRUE(down->hasExtraCode() && down->hasIp());

    // The same six bytes are read by three reply types. Field 2 is a link record here, a string in
    // SaveLinkFileResponse and unrecognised in UpLinkResponse.
    auto web = GetWebLinkInfoResponse::parseFromData(bytes("0a 02 08 00 12 00"));
    EXPECT_TRUE(web->hasLink());
    // A link that was sent empty becomes an object of its own. It has no more content than the
    // default one, but comparing the pointers still tells them apart.
    EXPECT_NE(web->link(), UserLink::defaultInstance());
    auto save = SaveLinkFileResponse::parseFromData(bytes("0a 02 08 00 12 00"));
    EXPECT_TRUE(save->hasFileId());
    EXPECT_EQ(save->fileId(), "");
    auto upReply = UpLinkResponse::parseFromData(bytes("0a 02 08 00 12 00"));
    ASSERT_NE(upReply->unknownFields().field(2), nullptr);
    // The unrecognised field is kept with its length of 0, so the reply goes out as it came in.
    EXPECT_EQ(hex(upReply->data()), hex(bytes("0a 02 08 00 12 00")));
    EXPECT_EQ(DownLinkResponse::parseFromData(upReply->data())->data(), upReply->data());
}

TEST(ReadLinkResponse, BlockUrlsWithoutTicket) {
    // A ticket is required to be complete only when it is present, so a reply that has none still
    // decodes and delivers its block URLs.
    auto r = ReadLinkResponse::parseFromData(bytes("0a 02 08 00 1a 01 61 1a 01 62"));
    EXPECT_FALSE(r->hasFileToken());
    EXPECT_EQ(*r->blockUrlsList(), (std::vector<std::string>{"a", "b"}));

    auto b = ReadLinkResponse::builderWithPrototype(*r);
    // Replacing works in place and adding goes to the end, so "a", "b" becomes "c", "b", "d".
    b.replaceBlockUrlsAtIndex(0, "c").addAllBlockUrls({"d"});
    EXPECT_EQ(b.blockUrlsList(), (std::vector<std::string>{"c", "b", "d"}));
    b.clearBlockUrlsList();
    // Clearing removes the list itself, so the built message gives null again. That differs from
    // addAll with no elements, which leaves an empty list behind.
    EXPECT_EQ(b.build()->blockUrlsList(), nullptr);
}

}  // namespace
