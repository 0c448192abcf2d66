// The common2, loginsvr and fudsvr messages: their particular behaviour, and
// wire compatibility with libprotobuf over the same schema files.
#include <gtest/gtest.h>

#include <functional>

#include "tests/messages/MessageTestUtil.h"
#include "tests/messages/ProtobufOracle.h"
#include "common2.msg.h"
#include "fudsvr.msg.h"
#include "loginsvr.msg.h"

using namespace vond;
using vond::test::hexBytes;
using vond::test::toHex;

namespace {

// Sets just the ten required fields and returns the builder rather than a message, so each test
// can clear one or add optional ones before building. The values are kept short: the whole ticket
// stays below 128 bytes, and tests that slice or rebuild an enclosing message count on a one-byte
// length.
FileToken_Builder completeTicket() {
    auto b = FileToken::builder();
    b.setSignKey("sk").setParentId("p").setFileSize(10).setSiteId(3).setTaskId("t").setCreateTime(1).setRequestType(2)
        .setProp(0).setUserId("u").setNetwork("n");
    return b;
}

// Code is the one field an Error must have, so this is the smallest complete record. Nested as
// field 1 of a reply it takes four bytes: 0a 02 08 00.
std::shared_ptr<const Error> ok() { return Error::builder().setCode(0).build(); }

// ---------------------------------------------------------------- Error, FileToken

TEST(ErrorRecord, Encoding) {
    // The tag is field number times eight plus wire type, here 1 * 8 + 0 = 08. A zero that was set
    // is still written.
    EXPECT_EQ(toHex(Error::builder().setCode(0).build()->data()), "08 00");
    // A negative int32 is sign-extended to 64 bits before encoding. At seven bits a byte that
    // takes ten bytes: nine of ff, and 01 for the top bit.
    EXPECT_EQ(toHex(Error::builder().setCode(-1).build()->data()), "08 ff ff ff ff ff ff ff ff ff 01");
    EXPECT_THROW(Error::builder().setMsg("x").build(), MissingRequiredFieldError);
}

TEST(FileTokenRecord, EachOfTheTenRequiredFieldsIsChecked) {
    // One entry per required field. A failure prints the position in this list, counted from 1.
    const std::vector<std::function<void(FileToken_Builder&)>> clears = {
        [](auto& b) { b.clearSignKey(); },  [](auto& b) { b.clearParentId(); },
        [](auto& b) { b.clearFileSize(); }, [](auto& b) { b.clearSiteId(); },
        [](auto& b) { b.clearTaskId(); },   [](auto& b) { b.clearCreateTime(); },
        [](auto& b) { b.clearRequestType(); }, [](auto& b) { b.clearProp(); },
        [](auto& b) { b.clearUserId(); },   [](auto& b) { b.clearNetwork(); },
    };
    // The control: with nothing cleared the builder is complete, so a failure in the loop comes
    // from the one field cleared there.
    EXPECT_TRUE(completeTicket().isInitialized());
    for (size_t i = 0; i < clears.size(); ++i) {
        // A fresh builder each round keeps exactly one field missing; reusing it would pile up the
        // gaps.
        auto b = completeTicket();
        clears[i](b);
        EXPECT_FALSE(b.isInitialized()) << "field " << i + 1;
        // buildPartial skips the required-field check, which lets an incomplete ticket reach the
        // enclosing request. The request's own build must then look inside the nested message to
        // find the gap.
        auto ticket = b.buildPartial();
        EXPECT_THROW(QueryRequest::builder().setFileToken(ticket).build(), MissingRequiredFieldError) << i + 1;
        // A reply carrying that ticket does not decode either.
        auto reply = WriteResponse::builder().setError(ok()).setFileToken(ticket).buildPartial()->data();
        // The error in this reply is complete, so only the nested ticket can cause the throw.
        EXPECT_THROW(WriteResponse::parseFromData(reply), MissingRequiredFieldError) << i + 1;
    }
}

TEST(FileTokenRecord, TwoByteTagsAfterField15AndUnknownFieldsLast) {
    auto ticket = completeTicket().setSha1("s").setEd2K("e").setSignKey2("k").build();
    const std::string bytes = ticket->data();
    // Field 15 still fits a one-byte tag: 15 * 8 + 2 = 122 = 7a. Field 16 gives 130, which needs
    // two bytes, 82 01, and field 17 gives 138, or 8a 01. With a length and one character each,
    // that makes 3 + 4 + 4 = 11 bytes.
    EXPECT_EQ(toHex(bytes.substr(bytes.size() - 11)), "7a 01 73 82 01 01 65 8a 01 01 6b");

    // A ticket that arrived with fields of its own is sent back with them, after field 17.
    auto received = FileToken::parseFromData(bytes + hexBytes("a0 01 05 90 01 07"));
    auto query = QueryRequest::builder().setFileToken(received).build()->data();
    // The two extra fields arrived as 20 (a0 01) and then 18 (90 01). They are written back in
    // number order, so 18 now comes first.
    EXPECT_EQ(toHex(query.substr(query.size() - 6)), "90 01 07 a0 01 05");
    // Dropping two bytes removes the request's tag and the ticket's length, which is one byte only
    // while the ticket is shorter than 128 bytes.
    EXPECT_EQ(FileToken::parseFromData(query.substr(2))->unknownFields().fields().size(), 2u);
}

TEST(FileTokenRecord, AbsentTicketIsTheDefaultInstance) {
    // Field 1 holds a two-byte Error with code 0; nothing follows it, so the ticket is absent.
    auto reply = WriteResponse::parseFromData(hexBytes("0a 02 08 00"));
    EXPECT_FALSE(reply->hasFileToken());
    // This compares pointers, not contents: the getter hands out the shared default object instead
    // of null, so callers may read through it without a check.
    ASSERT_EQ(reply->fileToken(), FileToken::defaultInstance());
    EXPECT_EQ(reply->fileToken()->siteId(), 0);
    EXPECT_EQ(reply->fileToken()->signKey(), "");
    EXPECT_FALSE(reply->fileToken()->isInitialized());
    // Passing that default on counts as setting a ticket, and an incomplete one. Code that
    // forwards a ticket from a reply has to ask hasFileToken first.
    EXPECT_THROW(ReadRequest::builder().setFileToken(reply->fileToken()).build(), MissingRequiredFieldError);
}

TEST(FileTokenRecord, DownloadIdPresenceNotValue) {
    // The zero goes through bytes and back, which shows that an explicitly set zero is written and
    // read as present.
    auto withZero = FileToken::parseFromData(completeTicket().setDownloadId(0).build()->data());
    EXPECT_TRUE(withZero->hasDownloadId());
    EXPECT_EQ(withZero->downloadId(), 0);
    EXPECT_FALSE(FileToken::parseFromData(completeTicket().build()->data())->hasDownloadId());
}

// ---------------------------------------------------------------- file and space records

TEST(FileRecords, FileInfo3AsFileInfoKeepsFieldsTenToTwelveUnrecognised) {
    // All twelve fields are set so that the older record, which knows nine of them, has something
    // left over at the end.
    auto full = FileInfo3::builder()
                    .setId("i").setParentId("p").setHash("h").setName("名").setFsize(5).setType("d")
                    .setModifyTime(7).setOpTime(1300000000000).setProp(256).setExpireTime(10)
                    .setCreateTime(11).setServerTime(-12)
                    .build();
    const std::string bytes = full->data();
    auto old = FileInfo::parseFromData(bytes);
    EXPECT_EQ(old->name(), "名");
    EXPECT_EQ(old->prop(), 256);
    EXPECT_EQ(old->opTime(), 1300000000000);
    // The three are fields 10, 11 and 12, kept although FileInfo has no names for them.
    EXPECT_EQ(old->unknownFields().fields().size(), 3u);
    // Known fields are written first and unrecognised ones after them. The bytes match the input
    // exactly only because the unrecognised numbers are all higher than the known ones.
    EXPECT_EQ(old->data(), bytes) << "fields 10 to 12 written back after field 9";

    // The other direction: bytes of the older record leave the newer fields unset rather than
    // failing.
    auto back = FileInfo3::parseFromData(FileInfo::builder().setId("i").setProp(1).build()->data());
    EXPECT_EQ(back->id(), "i");
    EXPECT_FALSE(back->hasExpireTime());
    EXPECT_FALSE(back->hasServerTime());

    // No field of this record is required, so empty input decodes and counts as initialized.
    auto empty = FileInfo3::parseFromData("");
    EXPECT_FALSE(empty->hasId());
    EXPECT_EQ(empty->type(), "");
    EXPECT_TRUE(empty->isInitialized());
}

// A row of the encoding table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores. The encoder is a function so that the message is built
// when its test runs, not while the table is being set up.
struct BytesCase {
    const char* name;
    std::function<std::string()> encode;
    const char* hex;
};

class RecordBytes : public ::testing::TestWithParam<BytesCase> {};

// The expected text goes through hexBytes and back through toHex, so both sides share one spacing
// and letter case.
TEST_P(RecordBytes, Encode) { EXPECT_EQ(toHex(GetParam().encode()), toHex(hexBytes(GetParam().hex))); }

// Worked values: 2^32 has four empty seven-bit groups, written 80 each, and then 2^32 / 2^28 = 16
// = 10. 300 is 2 * 128 + 44, giving ac 02. The out-of-order row comes out as fields 1, 5 and 11
// whatever order the setters ran in.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordBytes,
    ::testing::Values(
        BytesCase{"UserInfo3Empty", [] { return UserInfo3::builder().build()->data(); }, ""},
        BytesCase{"UserInfo3Badge", [] { return UserInfo3::builder().setBadge(1).build()->data(); }, "58 01"},
        BytesCase{"UserInfo3TwoToThe32",
                  [] { return UserInfo3::builder().setTotalPersistSpace(int64_t{1} << 32).build()->data(); },
                  "08 80 80 80 80 10"},
        BytesCase{"UserInfo3NegativeCount",
                  [] { return UserInfo3::builder().setTotalFileCount(-1).build()->data(); },
                  "48 ff ff ff ff ff ff ff ff ff 01"},
        BytesCase{"UserInfo3OutOfOrderSetters",
                  [] { return UserInfo3::builder().setBadge(2).setBaseSpace(1).setTotalPersistSpace(0).build()->data(); },
                  "08 00 28 01 58 02"},
        BytesCase{"UserLinkFileWithName",
                  [] {
                      // The nested record is three bytes long, 22 01 61, which is field 4 with one
                      // character; the outer 0a 03 is field 1 and that length.
                      return UserLink::builder().setFile(FileInfo3::builder().setName("a").build()).build()->data();
                  },
                  "0a 03 22 01 61"},
        BytesCase{"UserLinkIsPasswd", [] { return UserLink::builder().setIsPasswd(true).build()->data(); }, "20 01"},
        BytesCase{"UserLinkEmptyDescription", [] { return UserLink::builder().setDescription("").build()->data(); },
                  "1a 00"},
        BytesCase{"UserFlowEmpty", [] { return UserFlow::builder().build()->data(); }, ""},
        BytesCase{"UserFlow300", [] { return UserFlow::builder().setUsedPresisDayFlow(300).build()->data(); },
                  "08 ac 02"},
        BytesCase{"ReadRequestThumb61",
                  [] {
                      auto t = completeTicket().build();
                      auto r = ReadRequest::builder().setFileToken(t).setThumb(61).build()->data();
                      // Thumb is field 4 and follows the ticket, so the last two bytes are its
                      // tag, 4 * 8 = 20, and its value. This shortcut works only for values below
                      // 128, which take one byte.
                      return r.substr(r.size() - 2);
                  },
                  "20 3d"},
        BytesCase{"ReadRequestThumb51",
                  [] {
                      auto r = ReadRequest::builder().setFileToken(completeTicket().build()).setThumb(51).build()->data();
                      return r.substr(r.size() - 2);
                  },
                  "20 33"},
        BytesCase{"ReadRequestThumb0",
                  [] {
                      // Zero is a value like the others here: once set, it is sent.
                      auto r = ReadRequest::builder().setFileToken(completeTicket().build()).setThumb(0).build()->data();
                      return r.substr(r.size() - 2);
                  },
                  "20 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpaceRecords, ParseAsOlderRecordAndMerge) {
    // The appended 60 09 is field 12 with value 9, a number that UserInfo3 does not define.
    const std::string bytes =
        UserInfo3::builder().setTotalPersistSpace(100).setUsedPersistSpace(40).setUsedTransferSpace(2).setBadge(1)
            .build()->data() + hexBytes("60 09");  // field 12 from the server
    auto info = UserInfo3::parseFromData(bytes);
    EXPECT_EQ(info->data(), bytes) << "field 12 written again after field 11";
    // The older record reads the two totals it shares with the newer one. Fields 4 and 11, the
    // transfer space and the badge, end up among its unrecognised fields.
    auto old = UserInfo::parseFromData(bytes);
    EXPECT_EQ(old->totalSpace(), 100);
    EXPECT_EQ(old->usedSpace(), 40);
    EXPECT_NE(old->unknownFields().field(4), nullptr);
    EXPECT_NE(old->unknownFields().field(11), nullptr);

    // Merging copies only what is set in the other message: used space goes from 40 to 50,
    // expSpace is added, and the total stays 100.
    auto merged = UserInfo3::builderWithPrototype(*info)
                      .mergeFrom(UserInfo3::builder().setUsedPersistSpace(50).setExpSpace(3).build())
                      .build();
    EXPECT_EQ(merged->totalPersistSpace(), 100);
    EXPECT_EQ(merged->usedPersistSpace(), 50);
    EXPECT_EQ(merged->expSpace(), 3);
    EXPECT_EQ(UserInfo3::parseFromData("")->badge(), 0);
}

TEST(LinkRecords, TwoFileFieldsMergeAndAbsentFileIsDefault) {
    // Field 1 occurs twice. The first copy has id "i" and an empty name, the second only the name
    // "b". Repeats of a single nested message are merged field by field, so the id survives and
    // the later name wins.
    auto link = UserLink::parseFromData(hexBytes("0a 05 0a 01 69 22 00 0a 03 22 01 62"));
    EXPECT_EQ(link->file()->id(), "i");
    EXPECT_EQ(link->file()->name(), "b");
    auto none = UserLink::parseFromData(hexBytes("20 01"));
    EXPECT_FALSE(none->hasFile());
    EXPECT_EQ(none->file(), FileInfo3::defaultInstance());
    EXPECT_TRUE(none->isPasswd());
    // A description of length zero is still present.
    EXPECT_TRUE(UserLink::parseFromData(hexBytes("1a 00"))->hasDescription());
}

// ---------------------------------------------------------------- loginsvr

TEST(SignIn, RequestBytesAndLength) {
    const std::string password = "1B0C2L2PlpHlcYnY0EgItt==";  // MD5 of "" in Base64
    const std::string device(32, 'a');
    // 127 is the longest address whose length fits in one byte; at 128 both the size sum and the
    // one-byte cast below would be wrong.
    for (const std::string& email : std::vector<std::string>{"", "u@example.com", std::string(127, 'x')}) {
        auto a = LoginRequest::builder().setEmail(email).setPassword(password).setType(3).setDeviceId(device)
                     .setCid("55885").build();
        // Same values with the setters in reverse order; the bytes must not differ.
        auto b = LoginRequest::builder().setCid("55885").setDeviceId(device).setType(3).setPassword(password)
                     .setEmail(email).build();
        EXPECT_EQ(a->data(), b->data());
        // The fixed part is 2 for the email's tag and length, 2 + 24 for the password, 2 for the
        // type, 2 + 32 for the device and 2 + 5 for the cid: 71 in all.
        EXPECT_EQ(a->data().size(), 71 + email.size());
        // The last literal is split before 55885 because a hex escape takes every hex digit that
        // follows; joined up, \x05 would swallow the number.
        EXPECT_EQ(a->data(), "\x0a" + std::string(1, static_cast<char>(email.size())) + email + "\x12\x18" +
                                 password + std::string("\x18\x03\x22\x20", 4) + device + "\x2a\x05" "55885");
    }
    EXPECT_EQ(ReLoginRequest::builder().setSessionId("abc").build()->data().size(), 5u);
    EXPECT_EQ(toHex(LogoutRequest::builder().setSessionId("s").build()->data()), "0a 01 73");
}

TEST(SignIn, RequiredFields) {
    // Each call returns a new builder with everything but the password, so every check below
    // starts from the same state and clears a single field.
    auto full = [] {
        auto b = LoginRequest::builder();
        b.setEmail("e").setType(3).setDeviceId("d").setCid("55885");
        return b;
    };
    EXPECT_NE(full().build(), nullptr) << "password is optional";
    EXPECT_THROW(full().clearEmail().build(), MissingRequiredFieldError);
    EXPECT_THROW(full().clearType().build(), MissingRequiredFieldError);
    EXPECT_THROW(full().clearDeviceId().build(), MissingRequiredFieldError);
    EXPECT_THROW(full().clearCid().build(), MissingRequiredFieldError);
    // A request with only a session id builds in the test above, so the missing session id, not
    // the cid, is what throws here.
    EXPECT_THROW(ReLoginRequest::builder().setCid("c").build(), MissingRequiredFieldError);
    EXPECT_THROW(LogoutRequest::builder().build(), MissingRequiredFieldError);
}

TEST(SignIn, Replies) {
    auto r = LoginResponse::parseFromData(hexBytes("0a 02 08 00"));
    EXPECT_EQ(r->error()->code(), 0);
    EXPECT_EQ(r->sessionId(), "");
    EXPECT_EQ(r->status(), 0);
    // Four ways to lack an error code: no bytes at all, an empty error record, a session id
    // without an error, and an error record holding only field 2.
    for (const char* bad : {"", "0a 00", "12 01 73", "0a 02 10 00"})
        EXPECT_THROW(LoginResponse::parseFromData(hexBytes(bad)), MissingRequiredFieldError) << bad;
    auto locked = LoginResponse::builder().setError(ok()).setStatus(-1).build();
    // Four bytes for the error, then a tag and the ten bytes of a negative int32.
    EXPECT_EQ(locked->data().size(), 4u + 11u);
    EXPECT_EQ(LoginResponse::parseFromData(locked->data())->status(), -1);
    // A nonzero code is an ordinary value to the decoder; callers have to look at it themselves.
    EXPECT_EQ(LogoutResponse::tryParseFromData(hexBytes("0a 02 08 05"))->error()->code(), 5);
    // The error record promises two bytes and only one follows. The try form answers null where
    // parseFromData would throw.
    EXPECT_EQ(ReLoginResponse::tryParseFromData(hexBytes("0a 02 08")), nullptr);
}

TEST(ActivationCodes, ListRepliesCheckEveryElement) {
    auto only = ListActiveCodeResponse::parseFromData(hexBytes("0a 02 08 00"));
    // A list that never arrived is null, not empty, so it must be checked before iterating.
    EXPECT_EQ(only->ascList(), nullptr);

    auto code = [](const char* c, int32_t expire) { return ActiveCodeInfo::builder().setCode(c).setExpire(expire).build(); };
    // The second element has no expire value. Both the element and the reply need buildPartial, or
    // the gap would be caught before any bytes exist.
    auto bad = GenerateActiveCodeResponse::builder()
                   .setError(ok())
                   .addAsc(code("a", 1))
                   .addAsc(ActiveCodeInfo::builder().setCode("b").buildPartial())
                   .buildPartial()->data();
    EXPECT_THROW(GenerateActiveCodeResponse::parseFromData(bad), MissingRequiredFieldError);

    auto two = GenerateActiveCodeResponse::builder().setError(ok()).addAsc(code("a", 1)).addAsc(code("b", 2)).build();
    // The two replies share one layout, so either type reads the other's bytes and writes them
    // back unchanged.
    auto asList = ListActiveCodeResponse::parseFromData(two->data());
    EXPECT_EQ(asList->data(), two->data());
    EXPECT_EQ(asList->ascAtIndex(1)->code(), "b");
    EXPECT_EQ(GenerateActiveCodeResponse::parseFromData(asList->data())->data(), two->data());

    auto other = ListActiveCodeResponse::builder().setError(ok()).addAsc(code("c", 3)).addAsc(code("d", 4)).build();
    // Repeated fields are appended on merge, not replaced: a, b from the prototype, then c, d.
    auto merged = ListActiveCodeResponse::builderWithPrototype(*asList).mergeFrom(other).build();
    ASSERT_EQ(merged->ascList()->size(), 4u);
    std::string order;
    for (const auto& e : *merged->ascList()) order += e->code();
    EXPECT_EQ(order, "abcd");
    // Both sides carried an error, yet it is written once, as single nested messages merge into
    // one. Next come the first list element's tag, 12, and its length of five.
    EXPECT_EQ(toHex(merged->data().substr(0, 7)), "0a 02 08 00 12 05 0a");
}

TEST(ActivationCodes, EveryRequestNeedsAllItsFields) {
    // The control for the next line, which differs only in lacking the activation code.
    EXPECT_NE(ActiveAccountRequest::builder().setCid("c").setEmail("e").setActiveCode("a").build(), nullptr);
    EXPECT_THROW(ActiveAccountRequest::builder().setCid("c").setEmail("e").build(), MissingRequiredFieldError);
    EXPECT_THROW(ListActiveCodeRequest::builder().setEmail("e").build(), MissingRequiredFieldError);
    EXPECT_THROW(GenerateActiveCodeRequest::builder().setCid("c").setEmail("e").build(), MissingRequiredFieldError);
    EXPECT_THROW(RecordActiveCodeShareRequest::builder().setCid("c").setActiveCode("a").build(),
                 MissingRequiredFieldError);
    EXPECT_THROW(AdmitMigrationRequest::builder().setCid("c").build(), MissingRequiredFieldError);
    EXPECT_EQ(toHex(RecordActiveCodeShareRequest::builder().setCid("c").setActiveCode("a").setShareEmail("s")
                        .build()->data()),
              "0a 01 63 12 01 61 1a 01 73");
}

// ---------------------------------------------------------------- fudsvr

TEST(BlockNode, RequestsNeedACompleteTicket) {
    auto q = QueryRequest::builder();
    // The failed build leaves the builder usable; the same object gets its ticket next and then
    // builds.
    EXPECT_THROW(q.build(), MissingRequiredFieldError);
    q.setFileToken(completeTicket().build());
    auto built = q.build();
    ASSERT_NE(built, nullptr);
    const std::string ticket = built->fileToken()->data();
    // The request is the ticket's own bytes behind a tag and a length, again one byte because the
    // ticket is short.
    EXPECT_EQ(built->data(), "\x0a" + std::string(1, static_cast<char>(ticket.size())) + ticket);

    auto read = ReadRequest::builder().setFileToken(completeTicket().build()).build()->data();
    // An absent thumb and a thumb of 0 read as the same number, so only hasThumb tells them apart.
    EXPECT_FALSE(ReadRequest::parseFromData(read)->hasThumb());
    auto thumb0 = ReadRequest::parseFromData(ReadRequest::builder().setFileToken(completeTicket().build()).setThumb(0)
                                                 .build()->data());
    EXPECT_TRUE(thumb0->hasThumb());
    EXPECT_EQ(thumb0->thumb(), 0);
}

TEST(BlockNode, Replies) {
    // The bytes 18 07 are field 3, the node id. The block start is absent and reads as 0, so its
    // zero alone does not show that the server sent one.
    auto q = QueryResponse::parseFromData(hexBytes("0a 02 08 00 18 07"));
    EXPECT_EQ(q->fudNodeId(), 7);
    EXPECT_EQ(q->blockStart(), 0);
    EXPECT_FALSE(q->hasBlockStart());
    EXPECT_EQ(QueryResponse::parseFromData(hexBytes("0a 02 08 00"))->fudNodeId(), 0);

    // Field 6 (tag 30) arrives before field 3 here, yet the rewrite puts known fields first, so
    // output need not match the input's order.
    auto withExtra = QueryResponse::parseFromData(hexBytes("0a 02 08 00 30 01 18 07"));
    EXPECT_EQ(toHex(withExtra->data()), "0a 02 08 00 18 07 30 01") << "field 6 written after the known ones";

    auto incomplete = completeTicket().clearNetwork().buildPartial();
    auto w = WriteResponse::builder().setError(ok()).setFileToken(incomplete).buildPartial()->data();
    // The same bytes go through both entry points: one throws, the other returns null.
    EXPECT_THROW(WriteResponse::parseFromData(w), MissingRequiredFieldError);
    EXPECT_EQ(WriteResponse::tryParseFromData(w), nullptr);
    auto good = WriteResponse::builder().setError(ok()).setFileToken(completeTicket().build()).setBlockEnd(9).build();
    EXPECT_EQ(WriteResponse::parseFromData(good->data())->fileToken()->network(), "n");
    // Field 2 is present but empty, and the required error is missing.
    EXPECT_THROW(ReadResponse::parseFromData(hexBytes("12 00")), MissingRequiredFieldError);
}

TEST(Registries, CreatedOnceAndEmpty) {
    // Addresses are compared: one root returns the same registry object on each call, and
    // different roots have separate ones.
    EXPECT_EQ(&Common2Root::extensionRegistry(), &Common2Root::extensionRegistry());
    EXPECT_NE(&LoginsvrRoot::extensionRegistry(), &FudsvrRoot::extensionRegistry());
    auto r = LoginResponse::parseFromData(hexBytes("0a 02 08 00"), LoginsvrRoot::extensionRegistry());
    EXPECT_EQ(r->error()->code(), 0);
}

// ---------------------------------------------------------------- libprotobuf

TEST(WireCompatibility, EveryTypeOfCommon2LoginsvrFudsvr) {
    vond::test::ProtobufOracle oracle(VOND_SCHEMA_DIR);
    for (const char* f : {"common2.proto", "loginsvr.proto", "fudsvr.proto"}) oracle.load(f);
    int types = 0;
    auto check = [&](const std::string& name, auto parse, auto rebuild) {
        // The count is compared with 8 + 17 + 6 = 31 at the end, so a message added to one of the
        // lists needs a new total there too.
        ++types;
        oracle.expectRoundTrip(name, parse, rebuild);
        // An empty message is empty on both sides.
        EXPECT_EQ(rebuild(*parse(std::string()))->serializedSize(), 0) << name;
    };
    // Rebuilds a message by merging it into an empty builder, so the comparison with libprotobuf
    // covers mergeFrom as well as reading and writing. The decay strips const and the reference
    // from the argument's type, leaving the class whose builder is needed.
    auto rebuildOf = [](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        auto b = T::builder();
        b.mergeFrom(m);
        return b.buildPartial();
    };
// The list macros apply this to each type name, and #T passes that name to the oracle, so class
// names must equal the schema's message names. It reads with mergeFromData and buildPartial
// because the checks include empty input, which a type with required fields would otherwise
// reject.
#define VOND_CHECK(T)                                                                                   \
    check(                                                                                              \
        #T, [](const std::string& b) { return T::builder().mergeFromData(b).buildPartial(); }, rebuildOf);
    VOND_MESSAGES_COMMON2(VOND_CHECK)
    VOND_MESSAGES_LOGINSVR(VOND_CHECK)
    VOND_MESSAGES_FUDSVR(VOND_CHECK)
#undef VOND_CHECK
    EXPECT_EQ(types, 8 + 17 + 6);
}

TEST(WireCompatibility, NegativeInt32MatchesLibprotobuf) {
    vond::test::ProtobufOracle oracle(VOND_SCHEMA_DIR);
    oracle.load("common2.proto");
    auto ref = oracle.make("Error");
    // The field is set through reflection, by its name in the schema. INT32_MIN sign-extends to 80
    // 80 80 80 f8 ff ff ff ff 01, so it exercises both the zero groups and the extended ones.
    ref->GetReflection()->SetInt32(ref.get(), ref->GetDescriptor()->FindFieldByName("code"), INT32_MIN);
    EXPECT_EQ(Error::builder().setCode(INT32_MIN).build()->data(), ref->SerializeAsString());
}

}  // namespace
