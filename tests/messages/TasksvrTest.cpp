// The lottery messages of tasksvr: the one bool field, the one string list
// and the one message without fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/messages/SchemaTestSupport.h"
#include "tasksvr.msg.h"

namespace {

using namespace vond;
using schematest::bytes;
using schematest::builds;
using schematest::DecodeCase;
using schematest::hex;
using schematest::Outcome;
using schematest::parseOutcome;

TEST(TasksvrRequests, SessionIdIsRequired) {
    EXPECT_FALSE(builds(DrawLotteryRequest::builder()));
    EXPECT_FALSE(builds(QueryLotteryInfoRequest::builder().setDate("2011-03-13")));
    // Required means set, not filled in: an empty session id passes and is written as a tag with
    // length zero.
    EXPECT_EQ(hex(DrawLotteryRequest::builder().setSessionId("").build()->data()), "0a 00");
    // The date is set first but is field 2, so it follows the session id on the wire.
    EXPECT_EQ(hex(QueryLotteryInfoRequest::builder().setDate("d").setSessionId("s").build()->data()), hex(bytes("0a 01 73 12 01 64")));

    // buildPartial yields a message that knows it is incomplete yet still encodes what it has.
    auto partial = QueryLotteryInfoRequest::builder().setDate("d").buildPartial();
    EXPECT_FALSE(partial->isInitialized());
    EXPECT_EQ(hex(partial->data()), hex(bytes("12 01 64")));
}

TEST(TasksvrReplies, DecodeOnlyWithACompleteErrorRecord) {
    // The table keeps two failures apart: a missing field means the bytes read well but left the
    // error or its code unset, while malformed input cannot be read to its end.
    const DecodeCase cases[] = {
        {"0a 02 08 00", Outcome::Decoded},
        {"", Outcome::MissingRequiredField},
        {"0a 00", Outcome::MissingRequiredField},
        {"0a 03 12 01 6d", Outcome::MissingRequiredField},  // error with msg only
        {"0a 02 08 00 10", Outcome::MalformedInput},        // cut inside field 2
        {"0a 02 08 00 10 ff ff ff ff ff ff ff ff ff ff 01", Outcome::MalformedInput},  // 11-byte varint
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseOutcome<DrawLotteryResponse>(bytes(c.hex)), c.expected) << c.hex;
        EXPECT_EQ(parseOutcome<QueryLotteryInfoResponse>(bytes(c.hex)), c.expected) << c.hex;
        // In this type field 2 is a string list, so the varint tag 10 does not fit it. The outcome
        // must still be malformed, because a field has to be readable even when it is not
        // recognised.
        EXPECT_EQ(parseOutcome<GetLotteryNewsResponse>(bytes(c.hex)), c.expected) << c.hex;
    }
}

TEST(DrawLotteryResponse, BonusSpaceZeroAndNegative) {
    auto b = DrawLotteryResponse::builder();
    b.setErrorBuilder(Error::builder().setCode(0)).setBonusSpace(0);
    EXPECT_EQ(hex(b.build()->data()), hex(bytes("0a 02 08 00 10 00")));
    auto negative = DrawLotteryResponse::builder().setErrorBuilder(Error::builder().setCode(0)).setBonusSpace(-1).build();
    EXPECT_EQ(hex(negative->data()), hex(bytes("0a 02 08 00 10 ff ff ff ff ff ff ff ff ff 01")));
    // Four bytes of error, one tag and ten bytes for the negative number: 15.
    EXPECT_EQ(negative->serializedSize(), 15);
    EXPECT_EQ(DrawLotteryResponse::parseFromData(negative->data())->bonusSpace(), -1);
}

// ---------------------------------------------------------------------------
// didDraw.

TEST(QueryLotteryInfoResponse, DidDrawIsWrittenWheneverSet) {
    // A three-way switch: a negative state leaves the field unset, 0 sets false and anything
    // greater sets true.
    auto make = [](int state) {
        auto b = QueryLotteryInfoResponse::builder();
        b.setErrorBuilder(Error::builder().setCode(0));
        if (state >= 0) b.setDidDraw(state != 0);
        return b.build();
    };
    EXPECT_EQ(hex(make(0)->data()), hex(bytes("0a 02 08 00 10 00")));
    EXPECT_EQ(hex(make(1)->data()), hex(bytes("0a 02 08 00 10 01")));
    EXPECT_EQ(make(1)->serializedSize(), 6);
    // Unset and false read the same through didDraw and differ only in hasDidDraw and in the
    // bytes.
    auto unset = QueryLotteryInfoResponse::parseFromData(make(-1)->data());
    EXPECT_EQ(hex(unset->data()), hex(bytes("0a 02 08 00")));
    EXPECT_FALSE(unset->hasDidDraw());
    EXPECT_FALSE(unset->didDraw());
}

TEST(QueryLotteryInfoResponse, DidDrawReadsTheLow32Bits) {
    const struct {
        const char* value;
        bool expected;
    } cases[] = {
        {"00", false},
        {"01", true},
        {"02", true},
        {"80 80 80 80 10", false},                      // 2^32: low 32 bits zero
        {"81 80 80 80 10", true},                       // 2^32 + 1
        {"ff ff ff ff ff ff ff ff ff 01", true},        // -1 in ten bytes
    };
    for (const auto& c : cases) {
        // The value is followed by field 3 set to 5. Reading that 5 back proves the whole varint
        // was consumed, including groups that do not affect the bool.
        auto r = QueryLotteryInfoResponse::parseFromData(bytes(std::string("0a 02 08 00 10 ") + c.value + " 18 05"));
        EXPECT_TRUE(r->hasDidDraw()) << c.value;
        // For 2^32 the low 32 bits are all zero and the answer is false; 2^32 + 1 leaves a 1 there
        // and reads as true.
        EXPECT_EQ(r->didDraw(), c.expected) << c.value;
        EXPECT_EQ(r->bonusSpace(), 5);
        // Written back as one byte.
        EXPECT_EQ(hex(r->data()), hex(bytes(std::string("0a 02 08 00 10 ") + (c.expected ? "01" : "00") + " 18 05")));
    }
}

TEST(QueryLotteryInfoResponse, MergeCopiesASetFalseAndClearResets) {
    auto setFalse = QueryLotteryInfoResponse::parseFromData(bytes("0a 02 08 00 10 00"));
    auto noField = QueryLotteryInfoResponse::parseFromData(bytes("0a 02 08 00 18 01"));
    auto b = QueryLotteryInfoResponse::builder();
    // The merged message sets only the bonus space, so the true already in the builder must stay.
    b.setDidDraw(true).mergeFrom(*noField);
    EXPECT_TRUE(b.didDraw());
    EXPECT_EQ(b.bonusSpace(), 1);
    // Here false is present in the source and therefore overwrites true; a merge that skipped zero
    // values would fail.
    b.mergeFrom(*setFalse);
    EXPECT_TRUE(b.hasDidDraw());
    EXPECT_FALSE(b.didDraw());
    // Clearing drops both the presence and the value, so no stale true is left behind.
    b.setDidDraw(true).clearDidDraw();
    EXPECT_FALSE(b.hasDidDraw());
    EXPECT_FALSE(b.didDraw());
}

// ---------------------------------------------------------------------------
// news.

TEST(GetLotteryNewsResponse, NewsEntriesInOrder) {
    // Each entry has its own tag and length, 12 01 61 and then 12 01 62, in the order added.
    auto r = GetLotteryNewsResponse::builder().setErrorBuilder(Error::builder().setCode(0)).addNews("a").addNews("b").build();
    EXPECT_EQ(hex(r->data()), hex(bytes("0a 02 08 00 12 01 61 12 01 62")));
    auto back = GetLotteryNewsResponse::parseFromData(r->data());
    ASSERT_NE(back->newsList(), nullptr);
    EXPECT_EQ(*back->newsList(), (std::vector<std::string>{"a", "b"}));
    ASSERT_NE(back->newsAtIndex(1), nullptr);
    EXPECT_EQ(*back->newsAtIndex(1), "b");

    // An entry of 200 bytes: tag, two-byte length, the bytes.
    auto longOne = GetLotteryNewsResponse::builder().setErrorBuilder(Error::builder().setCode(0)).addNews(std::string(200, 'x')).build();
    EXPECT_EQ(longOne->serializedSize(), 4 + 1 + 2 + 200);
    // The three bytes after the four of the error: 200 = 1 * 128 + 72, and 72 with the
    // continuation bit is c8, so the length is c8 01.
    EXPECT_EQ(longOne->data().substr(4, 3), bytes("12 c8 01"));
}

TEST(GetLotteryNewsResponse, AbsentVersusEmptyList) {
    auto none = GetLotteryNewsResponse::parseFromData(bytes("0a 02 08 00"));
    EXPECT_EQ(none->newsList(), nullptr);
    // Asking for an entry of an absent list gives null instead of failing.
    EXPECT_EQ(none->newsAtIndex(0), nullptr);
    auto b = GetLotteryNewsResponse::builderWithPrototype(*none);
    // The builder hands out a list even where the message had null, so it can be used without a
    // check.
    EXPECT_TRUE(b.newsList().empty());
    // Adding nothing still creates the list, so the built message has an empty one rather than
    // null. The wire cannot carry that difference: the bytes equal those parsed at the top, which
    // gave null.
    b.addAllNews({});
    auto empty = b.build();
    ASSERT_NE(empty->newsList(), nullptr);
    EXPECT_TRUE(empty->newsList()->empty());
    EXPECT_EQ(hex(empty->data()), hex(bytes("0a 02 08 00")));
}

TEST(GetLotteryNewsResponse, ListOperationsAndMerge) {
    auto other = GetLotteryNewsResponse::parseFromData(bytes("0a 02 08 00 12 01 63 12 01 64"));
    auto b = GetLotteryNewsResponse::builder();
    // Index 1 is replaced before the merge, so "b" becomes "é" and the merged entries then follow
    // it.
    b.setErrorBuilder(Error::builder().setCode(1)).addAllNews({"a", "b"}).replaceNewsAtIndex(1, "é");
    b.mergeFrom(*other);
    EXPECT_EQ(b.newsList(), (std::vector<std::string>{"a", "é", "c", "d"}));
    // The other message's code of 0 is set and so replaces the 1.
    EXPECT_EQ(b.error()->code(), 0);
    b.clearNewsList();
    // Clearing returns the list to absent, unlike adding an empty one.
    EXPECT_EQ(b.build()->newsList(), nullptr);
}

// ---------------------------------------------------------------------------
// The message without fields.

TEST(GetLotteryNewsRequest, NoFieldsAtAll) {
    // With no fields there is nothing to require, so even an untouched message is complete.
    auto fresh = GetLotteryNewsRequest::builder().build();
    EXPECT_TRUE(fresh->isInitialized());
    EXPECT_EQ(fresh->serializedSize(), 0);
    EXPECT_EQ(fresh->data(), "");
    auto fromNothing = GetLotteryNewsRequest::parseFromData("");
    EXPECT_TRUE(fromNothing->unknownFields().empty());
    EXPECT_EQ(fromNothing->data(), GetLotteryNewsRequest::defaultInstance()->data());
}

TEST(GetLotteryNewsRequest, EveryFieldIsKeptUnrecognised) {
    // Out of order on the wire; written back by number: 1 varint, 2 bytes, 3 fixed32, 4 fixed64.
    auto r = GetLotteryNewsRequest::parseFromData(bytes("1d 01 02 03 04 12 01 61 21 01 02 03 04 05 06 07 08 08 01"));
    // The tags 1d, 12, 21 and 08 are fields 3, 2, 4 and 1. None is defined for this type, so all
    // four are kept, each with its wire type.
    EXPECT_EQ(r->unknownFields().fields().size(), 4u);
    EXPECT_EQ(hex(r->data()), hex(bytes("08 01 12 01 61 1d 01 02 03 04 21 01 02 03 04 05 06 07 08")));
    EXPECT_EQ(static_cast<size_t>(r->serializedSize()), r->data().size());

    auto b = GetLotteryNewsRequest::builder();
    // Merging an empty default instance must leave no trace.
    b.mergeFrom(*GetLotteryNewsRequest::defaultInstance());
    EXPECT_EQ(b.build()->data(), "");
    // Unrecognised fields accumulate on merge: each of the four now appears twice, with equal
    // numbers grouped together.
    auto merged = GetLotteryNewsRequest::builder().mergeFrom(*r).mergeFrom(*r).build();
    EXPECT_EQ(hex(merged->data()), hex(bytes("08 01 08 01 12 01 61 12 01 61 1d 01 02 03 04 1d 01 02 03 04 "
                                             "21 01 02 03 04 05 06 07 08 21 01 02 03 04 05 06 07 08")));
    // An end-group tag ends the read; at the top of a byte buffer it is malformed.
    EXPECT_EQ(parseOutcome<GetLotteryNewsRequest>(bytes("08 01 0c")), Outcome::MalformedInput);
}

}  // namespace
