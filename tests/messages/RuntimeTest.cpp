// The generated contract and the message runtime, on a schema of the tests'
// own (test.proto): TErr {required int32 code=1; optional string msg=2},
// TItem {id=1, int64 size=2, int32 prop=3, bool flag=4, repeated string tags=5,
// string name=16}, TList {required TErr error=1; TItem item=2; repeated TItem
// items=3; repeated TErr errs=4}, TTree {repeated TList lists=1},
// TNode {TNode child=1; int32 depth=2}, TEmpty.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <streambuf>
#include <thread>

#include "messages/Utf8.h"
#include "tests/messages/MessageTestUtil.h"
#include "tests/messages/ProtobufOracle.h"
#include "test.msg.h"

using namespace vond;
using vond::test::hexBytes;
using vond::test::toHex;

// Records the largest single allocation, so that a test can show that a
// length prefix claiming more than the input holds allocates nothing large.
// (Left out under AddressSanitizer, which supplies its own operator new.)
#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<size_t> gLargestAllocation{0};
// Counts successful news less non-null deletes in the whole program, so a test compares two
// readings and not the number itself.
std::atomic<long> gLiveAllocations{0};
}
// A failed exchange reloads seen, so the loop ends once this thread has stored n or another has
// stored at least as much. The size is recorded before malloc, so a request that fails is seen
// too. Zero bytes become one because malloc(0) may return null, which would be taken for lack of
// memory.
void* operator new(size_t n) {
    size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !gLargestAllocation.compare_exchange_weak(seen, n)) {}
    if (void* p = std::malloc(n ? n : 1)) {
        gLiveAllocations.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    // Deleting null is legal and matches no counted allocation, so it must not lower the count.
    if (p) gLiveAllocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
// Forwards so that a sized delete is counted exactly once, like the plain form.
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#define VOND_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::shared_ptr<const TErr> err(int32_t code) { return TErr::builder().setCode(code).build(); }

// ---------------------------------------------------------------- encoding

struct EncodeCase {
    const char* name;
    // A function and not a ready message, so that building happens inside the test and not while
    // the table is set up.
    std::function<std::shared_ptr<const GeneratedMessage>()> make;
    const char* hex;
};

class Encoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, WritesExactBytes) {
    auto m = GetParam().make();
    const std::string bytes = m->data();
    EXPECT_EQ(toHex(bytes), toHex(hexBytes(GetParam().hex)));
    EXPECT_EQ(m->serializedSize(), static_cast<int32_t>(bytes.size()));
    // The text already in the string shows that the stream appends. The comparison runs while the
    // stream still exists, so the bytes must be in the string when the write call returns.
    std::string appended = "xy";
    CodedOutputStream out(appended);
    m->writeToCodedOutputStream(out);
    EXPECT_EQ(appended, "xy" + bytes);
}

// A tag is the field number times 8 plus the wire type: field 16 as text gives 130, written 82 01.
// Varints carry seven bits per byte, low bits first, so 300 becomes ac 02. Negative int32 values
// are widened to 64 bits first, which is why -1 takes ten bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Encoding,
    ::testing::Values(
        EncodeCase{"ZeroCodeIsWritten", [] { return err(0); }, "08 00"},
        EncodeCase{"NegativeInt32TakesTenBytes", [] { return err(-1); }, "08 ff ff ff ff ff ff ff ff ff 01"},
        EncodeCase{"MinInt32", [] { return err(INT32_MIN); }, "08 80 80 80 80 f8 ff ff ff ff 01"},
        EncodeCase{"PresentFalseAndEmptyTextWritten",
                   [] { return TItem::builder().setFlag(false).setId("").buildPartial(); }, "0a 00 20 00"},
        EncodeCase{"Int64TwoToThe32", [] { return TItem::builder().setSize(int64_t{1} << 32).build(); },
                   "10 80 80 80 80 10"},
        EncodeCase{"NegativeInt64", [] { return TItem::builder().setSize(-2).build(); },
                   "10 fe ff ff ff ff ff ff ff ff 01"},
        EncodeCase{"TwoByteTagOfField16", [] { return TItem::builder().setName("a").build(); }, "82 01 01 61"},
        EncodeCase{"SettersOutOfOrderWriteInNumberOrder",
                   [] {
                       // The setters run in the order 16, 3, 5, 4, 1, while the expected bytes
                       // start with field 1 and end with field 16.
                       return TItem::builder().setName("n").setProp(300).addTags("t").setFlag(true).setId("i").build();
                   },
                   "0a 01 69 18 ac 02 20 01 2a 01 74 82 01 01 6e"},
        EncodeCase{"EmptyMessageIsZeroBytes", [] { return TEmpty::builder().build(); }, ""},
        EncodeCase{"NothingPresentIsZeroBytes", [] { return TItem::builder().build(); }, ""},
        EncodeCase{"ListElementsInOrderBetweenFields",
                   [] {
                       // The single item is set between two additions to the list, yet it is
                       // written before both because its number is 2 and the list's is 3.
                       return TList::builder()
                           .setError(err(0))
                           .addItems(TItem::builder().setId("a").build())
                           .setItem(TItem::builder().setProp(1).build())
                           .addItems(TItem::builder().setId("b").build())
                           .addErrs(err(2))
                           .build();
                   },
                   "0a 02 08 00 12 02 18 01 1a 03 0a 01 61 1a 03 0a 01 62 22 02 08 02"},
        EncodeCase{"EmptyListWritesNothing",
                   [] { return TList::builder().setError(err(1)).addAllItems({}).build(); }, "0a 02 08 01"},
        EncodeCase{"IncompleteMessageEncodesWhatItHas",
                   [] { return TList::builder().setItem(TItem::builder().setId("x").build()).buildPartial(); },
                   "12 03 0a 01 78"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- decoding

TEST(Decoding, ValuesFromBytes) {
    EXPECT_EQ(TErr::parseFromData(hexBytes("08 05 08 07"))->code(), 7) << "later occurrence wins";
    EXPECT_EQ(TErr::parseFromData(hexBytes("08 ff ff ff ff ff ff ff ff ff 01"))->code(), -1);
    // The five bytes hold 0xffffffff, whose 32 bits read as int32 are -1.
    EXPECT_EQ(TErr::parseFromData(hexBytes("08 ff ff ff ff 0f"))->code(), -1) << "5-byte form of -1";
    // The varint is 2 to the 32nd plus 5. Cutting it to 32 bits leaves 5, and the decoder must not
    // refuse it.
    EXPECT_EQ(TErr::parseFromData(hexBytes("08 85 80 80 80 10"))->code(), 5) << "low 32 bits only";
    // The size is the ten-byte form of -2. The flag's varint is exactly 2 to the 32nd, so nothing
    // is left of it in the low 32 bits, but the field still counts as present.
    auto item = TItem::parseFromData(hexBytes("10 fe ff ff ff ff ff ff ff ff 01 20 80 80 80 80 10"));
    EXPECT_EQ(item->size(), -2);
    EXPECT_TRUE(item->hasFlag());
    EXPECT_FALSE(item->flag()) << "a bool whose low 32 bits are zero is false";
    // A nonzero value other than 1 is also true.
    EXPECT_TRUE(TItem::parseFromData(hexBytes("20 02"))->flag());
    EXPECT_EQ(TItem::parseFromData(hexBytes("82 01 03 e4 b8 ad"))->name(), "中");
}

TEST(Decoding, EmptyInput) {
    // No bytes are a valid encoding of a message with nothing set. Only a type with a required
    // field, such as TList, refuses them.
    auto item = TItem::parseFromData("");
    EXPECT_FALSE(item->hasId());
    EXPECT_EQ(item->tagsList(), nullptr);
    EXPECT_TRUE(item->isInitialized());
    EXPECT_TRUE(TEmpty::parseFromData("")->isInitialized());
    EXPECT_THROW(TList::parseFromData(""), MissingRequiredFieldError);
}

TEST(Decoding, InvalidUtf8GivesPresentEmptyText) {
    // The sequences cover a lead byte without its continuation (c3 28), overlong forms (c0 80), a
    // surrogate (ed a0 80), a value above U+10FFFF (f4 90 80 80), a lone continuation byte (80)
    // and text cut short (e4 b8).
    for (const char* bad : {"c3 28", "c0 80", "ed a0 80", "f4 90 80 80", "80", "e4 b8", "ff", "e0 80 80",
                            "f0 80 80 80", "f5 80 80 80", "c2", "e1 80 41",
                            // a bad byte after eight or more ASCII bytes
                            "61 61 61 61 61 61 61 61 61 c3 28", "61 61 61 61 61 61 61 61 80"}) {
        const std::string body = hexBytes(bad);
        // Field 1 as text has tag 0a. The one-byte length is enough only because these bodies are
        // shorter than 128 bytes.
        std::string bytes = "\x0a" + std::string(1, static_cast<char>(body.size())) + body;
        auto item = TItem::parseFromData(bytes);
        EXPECT_TRUE(item->hasId()) << bad;
        EXPECT_EQ(item->id(), "") << bad;
        // The bad bytes are dropped and not kept for re-encoding; what is written is a present
        // text of length zero.
        EXPECT_EQ(toHex(item->data()), "0a 00") << bad;
    }
    EXPECT_EQ(TItem::parseFromData(hexBytes("0a 04 f0 9f 98 80"))->id(), "\xf0\x9f\x98\x80");
    // The edges that stay valid: U+D7FF, U+E000, U+10FFFF, after ASCII.
    for (const char* good : {"ed 9f bf", "ee 80 80", "f4 8f bf bf", "61 61 61 61 61 61 61 61 c3 a9 61"}) {
        const std::string body = hexBytes(good);
        std::string bytes = "\x0a" + std::string(1, static_cast<char>(body.size())) + body;
        EXPECT_EQ(TItem::parseFromData(bytes)->id(), body) << good;
    }
}

// The validator reads sixteen bytes at a time: every short sequence, good or
// bad, is placed on each side of a block edge and checked against a plain
// decoder that applies the definition (code point ranges) directly.
TEST(Utf8, AgreesWithAPlainDecoderAroundBlockEdges) {
    // Decodes one code point at a time. For e4 b8 ad the lead byte gives 4, the next step 0x138
    // and the last 0x4e2d, which lies in the three-byte range and is accepted.
    const auto plain = [](const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<uint8_t>(s[i]);
            size_t n = 0;
            uint32_t cp = 0;
            if (c < 0x80) { ++i; continue; }
            if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
            else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
            else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
            else return false;
            // Checked before the continuation bytes are read, because a sequence cut off by the
            // end of the text would otherwise be read past it.
            if (i + n > s.size()) return false;
            for (size_t k = 1; k < n; ++k) {
                const auto d = static_cast<uint8_t>(s[i + k]);
                if ((d & 0xC0) != 0x80) return false;
                cp = cp << 6 | (d & 0x3F);
            }
            // The smallest code point that needs n bytes, indexed by n. c0 80 decodes to 0, below
            // 0x80, and is refused as overlong. Entries 0 and 1 only fill the positions, since n
            // is 2 to 4 here.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            i += n;
        }
        return true;
    };
    // Bytes that stand for every class the checks tell apart.
    const uint8_t classes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                               0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    bool isClass[256] = {};
    for (uint8_t c : classes) isClass[c] = true;
    size_t mismatches = 0;
    // Tests both validators against the plain decoder. Only the first five mismatches are printed,
    // because one wrong rule could fail in a great many of the combinations; the count at the end
    // still fails the test.
    const auto check = [&](const std::string& s) {
        const bool want = plain(s);
        if (isValidUtf8(s.data(), s.size()) != want || isValidUtf8Fast(s.data(), s.size()) != want)
            if (++mismatches <= 5) ADD_FAILURE() << "validity of " << toHex(s) << " should be " << want;
    };
    // With 14 bytes in front, the first two bytes of a sequence sit at 14 and 15 and the third
    // starts the next block. 13, 15 and 16 move the edge to other places, and 30 does the same at
    // the second edge.
    for (size_t before : {0, 1, 13, 14, 15, 16, 30}) {
        const std::string lead(before, 'a');
        // Every pair of bytes is tried in full; only the third and fourth bytes are limited to the
        // classes, which keeps the number of cases manageable.
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                std::string s = lead + static_cast<char>(a) + static_cast<char>(b);
                check(s);
                // A following ASCII byte makes a sequence that is cut short inside the text, as
                // opposed to one cut short by its end.
                check(s + 'z');
                // Bytes below 0xC0 never start a longer sequence, so more bytes behind them would
                // test nothing new.
                if (a < 0xC0) continue;
                for (uint8_t c : classes) {
                    check(s + static_cast<char>(c));
                    if (a < 0xF0 || !isClass[b]) continue;
                    for (uint8_t d : classes) check(s + static_cast<char>(c) + static_cast<char>(d));
                }
            }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Decoding, SecondOccurrenceOfMessageFieldIsMerged) {
    // item {id "x", size 5} then item {id "y"}
    auto m = TList::parseFromData(hexBytes("0a 02 08 00 12 05 0a 01 78 10 05 12 03 0a 01 79"));
    // The second record holds only an id. It replaces "x", while the size 5 from the first record
    // stays because the second does not mention it.
    EXPECT_EQ(m->item()->id(), "y");
    EXPECT_EQ(m->item()->size(), 5);
    EXPECT_TRUE(m->item()->hasSize());
}

TEST(Decoding, RepeatedElementsKeepOrder) {
    // The middle element has length zero. It still takes a place in the list, as an item with
    // nothing set, so "b" is at index 2.
    auto m = TList::parseFromData(hexBytes("0a 02 08 00 1a 03 0a 01 61 1a 00 1a 03 0a 01 62"));
    ASSERT_NE(m->itemsList(), nullptr);
    ASSERT_EQ(m->itemsList()->size(), 3u);
    EXPECT_EQ(m->itemsAtIndex(0)->id(), "a");
    EXPECT_FALSE(m->itemsAtIndex(1)->hasId());
    EXPECT_EQ(m->itemsAtIndex(2)->id(), "b");
    EXPECT_EQ(m->itemsAtIndex(3), nullptr);
    EXPECT_EQ(m->itemsAtIndex(-1), nullptr);
    EXPECT_EQ(m->errsList(), nullptr) << "no element on the wire: no list";
    EXPECT_EQ(m->errsAtIndex(0), nullptr);
}

TEST(Decoding, ListRecordsKeepOrderPastTheCountAndOutliveTheirMessage) {
    // item "a", an unrecognised empty group (where counting the items ahead
    // stops), item "b", error: the second item is read past the count.
    auto m = TList::parseFromData(hexBytes("1a 03 0a 01 61 2b 2c 1a 03 0a 01 62 0a 02 08 00"));
    ASSERT_EQ(m->itemsList()->size(), 2u);
    EXPECT_EQ(m->itemsAtIndex(0)->id(), "a");
    EXPECT_EQ(m->itemsAtIndex(1)->id(), "b");
    // 2b and 2c are the start and end tags of field 5, which TList does not define. The group is
    // kept and does not disturb the list around it.
    EXPECT_NE(m->unknownFields().field(5), nullptr);
    // The records are copied into pointers of their own before the message goes, so the reads
    // after the reset depend on these two alone.
    std::shared_ptr<const TItem> first = m->itemsAtIndex(0), second = m->itemsAtIndex(1);
    m.reset();
    EXPECT_EQ(first->id(), "a") << "a record kept from a list outlives the reply";
    EXPECT_EQ(second->id(), "b");
}

// A list its message lets go of ends at once; one that a record kept past
// the message lets go of is kept by the thread until its next decode, its
// end or endKeptRecords(). What a thread keeps must never be lost, read after
// release, or freed twice, whichever thread made it and however lists nest.
TEST(Decoding, ReleasedListsEndAtOnceOrWhenTheThreadMovesOn) {
    const std::string longText(40, 'x');  // too long to be kept inside a string
    auto tree = TTree::builder();
    for (int l = 0; l < 3; ++l) {
        auto list = TList::builder();
        list.setError(err(l));
        // The number after the long text is ten times the list index plus the item index: list 1,
        // item 2 ends in "12", and list 0, item 1 ends in "1".
        for (int i = 0; i < 4; ++i)
            list.addItems(TItem::builder().setId(longText + std::to_string(l * 10 + i)).build());
        tree.addLists(list.build());
    }
    const std::string bytes = tree.build()->data();
    const auto innerId = [](const TTree& t, int l, int i) { return t.listsAtIndex(l)->itemsAtIndex(i)->id(); };

#if defined(VOND_COUNTS_ALLOCATIONS)
    // Read before any of the threads starts and compared after all have been joined, so whatever a
    // thread still held at its end must have been freed by then.
    const long liveBefore = gLiveAllocations.load();
    // A fresh thread starts with nothing kept from earlier tests, which would otherwise disturb
    // the count.
    std::thread([&] {
        (void)TTree::parseFromData(bytes);  // leaves the thread's memory for the next blocks
        // Taken after one decode, because that decode may leave memory with the thread that the
        // later ones use again.
        const long base = gLiveAllocations.load();
        (void)TTree::parseFromData(bytes);
        EXPECT_EQ(gLiveAllocations.load(), base) << "released by its message: ended at once";
        {
            // The decoded tree is a temporary and ends with this statement. From here the record
            // is the last to hold on to its list, and it goes at the closing brace.
            std::shared_ptr<const TItem> record = TTree::parseFromData(bytes)->listsAtIndex(1)->itemsAtIndex(2);
            EXPECT_EQ(record->id(), longText + "12");
        }
        EXPECT_GT(gLiveAllocations.load(), base) << "released by a record kept past it: kept";
        // Ends what the thread still keeps without waiting for its next decode, so the count
        // returns to the base.
        endKeptRecords();
        EXPECT_EQ(gLiveAllocations.load(), base);
    }).join();
#endif
    std::shared_ptr<const TTree> madeThere;
    // The thread that decodes this tree has ended before the tree is used, so its release later
    // cannot rely on anything that belonged to that thread.
    std::thread([&] { madeThere = TTree::parseFromData(bytes); }).join();
    std::thread([&] {
        // Held through all the rounds. Each decode is a point where the thread frees lists it
        // kept, and the list of this record must not be among them.
        std::shared_ptr<const TItem> kept = TTree::parseFromData(bytes)->listsAtIndex(1)->itemsAtIndex(2);
        for (int round = 0; round < 20; ++round) {
            auto first = TTree::parseFromData(bytes);
            auto second = TTree::parseFromData(bytes);
            std::shared_ptr<const TItem> fromFirst = first->listsAtIndex(0)->itemsAtIndex(1);
            EXPECT_EQ(innerId(*second, 2, 3), longText + "23");
            first.reset();  // two lists released in turn, a record of the first one kept meanwhile
            second.reset();
            // Read after both trees are gone, with the list released second not allowed to disturb
            // the first.
            EXPECT_EQ(fromFirst->id(), longText + "1");
        }
        madeThere.reset();  // made on another thread, released here
        EXPECT_EQ(kept->id(), longText + "12") << "a record kept from a released list";
    }).join();  // the thread ends with a list kept
    EXPECT_EQ(madeThere, nullptr);
#if defined(VOND_COUNTS_ALLOCATIONS)
    EXPECT_EQ(gLiveAllocations.load(), liveBefore) << "what the ended threads kept was freed";
#endif
    EXPECT_EQ(innerId(*TTree::parseFromData(bytes), 0, 0), longText + "0");
}

TEST(Decoding, FailedMergeKeepsWhatItReadBeforeTheFailure) {
    auto b = TList::builder();
    b.setError(err(0));
    // Two complete items are followed by a third that claims five bytes where only two remain. The
    // exception comes after the first two have been added.
    EXPECT_THROW(b.mergeFromData(hexBytes("1a 03 0a 01 61 1a 03 0a 01 62 1a 05 0a 01")), MalformedInputError);
    ASSERT_EQ(b.itemsList().size(), 2u);
    EXPECT_EQ(b.itemsList()[1]->id(), "b");
}

struct BadCase {
    // Names become test names, so they must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* hex;
    bool missingRequired;  // otherwise malformed
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, FailsWithTheRightFailure) {
    const std::string bytes = hexBytes(GetParam().hex);
    if (GetParam().missingRequired)
        EXPECT_THROW(TList::parseFromData(bytes), MissingRequiredFieldError);
    else
        EXPECT_THROW(TList::parseFromData(bytes), MalformedInputError);
    // The try form reports both kinds of failure by a null result and does not throw.
    EXPECT_EQ(TList::tryParseFromData(bytes), nullptr);
    std::istringstream stream(bytes);
    // MessageError is caught as the common base of both failures, since the stream form is checked
    // here only for failing at all.
    EXPECT_THROW(TList::parseFromInputStream(stream), MessageError);
}

// Malformed rows that open with 0a 02 08 00 carry a complete error first, so a missing required
// field cannot be the cause. The long zero tag is 2 to the 32nd, whose low 32 bits are zero. The
// negative length is 0xffffffff, read as -1. 2b opens a group of field 5, and 34 closes one of
// field 6.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadCase{"Empty", "", true},
        BadCase{"ErrorWithoutCode", "0a 00", true},
        BadCase{"ErrorWithWrongWireType", "08 00", true},
        BadCase{"ListElementIncomplete", "0a 02 08 00 22 02 08 01 22 00", true},
        BadCase{"LoneEndGroup", "0c", false},
        BadCase{"EndGroupAfterField", "0a 02 08 00 0c", false},
        BadCase{"ZeroTagAfterField", "0a 02 08 00 00", false},
        BadCase{"ZeroTagAsLongVarint", "0a 02 08 00 80 80 80 80 10", false},
        BadCase{"ElementLengthPastEnd", "0a 02 08 00 1a 05 0a 01", false},
        BadCase{"NestedLengthPastEnclosing", "0a 02 08 00 12 04 0a 05 61 62", false},
        BadCase{"ElevenByteVarint", "0a 0c 08 ff ff ff ff ff ff ff ff ff ff 01", false},
        BadCase{"NegativeLength", "0a ff ff ff ff 0f", false},
        BadCase{"WireType6", "0a 02 08 00 0e", false},
        BadCase{"WireType7", "0a 02 08 00 0f", false},
        BadCase{"EndGroupInsideNested", "0a 03 08 00 0c", false},
        BadCase{"GroupClosedByOtherNumber", "0a 02 08 00 2b 34", false},
        BadCase{"GroupNeverClosed", "0a 02 08 00 2b 08 01", false},
        BadCase{"TruncatedTag", "0a 02 08 00 82", false},
        BadCase{"TruncatedVarint", "0a 02 08 00 30 ff", false},
        // a size whose varint runs on past its item, with more bytes in the buffer
        BadCase{"VarintPastNestedEnd", "0a 02 08 00 12 02 10 ff 80 80 80 80 80 80 80 80 01", false},
        BadCase{"ElementVarintPastNestedEnd", "0a 02 08 00 1a 02 10 ff 80 80 80 80 80 80 80 80 01", false},
        BadCase{"TruncatedFixed32", "0a 02 08 00 35 01 02", false},
        BadCase{"TruncatedFixed64", "0a 02 08 00 31 01 02 03 04 05 06 07", false},
        BadCase{"TruncatedString", "0a 02 08 00 12 03 0a 05 61", false},
        BadCase{"HugeLengthClaim", "0a 02 08 00 2a ff ff ff ff 07", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decoding, WrongWireTypeOfKnownFieldIsKeptAsUnrecognised) {
    auto b = TList::builder();
    // Field 1 is a message, but tag 08 announces a varint. The value goes to the unrecognised
    // fields and error stays unset, so build still finds it missing.
    b.mergeFromData(hexBytes("08 07"));
    EXPECT_FALSE(b.hasError());
    ASSERT_NE(b.unknownFields().field(1), nullptr);
    EXPECT_EQ(b.unknownFields().field(1)->varints, std::vector<uint64_t>{7});
    EXPECT_THROW(b.build(), MissingRequiredFieldError);
}

TEST(Decoding, HugeLengthClaimAllocatesNothingLarge) {
    // 10 bytes that claim a 2 GB text.
    const std::string bytes = hexBytes("0a ff ff ff ff 07 61 62 63 64");
#ifdef VOND_COUNTS_ALLOCATIONS
    // Reset only after the input is built, so that earlier tests and the input itself do not
    // count.
    gLargestAllocation = 0;
#endif
    // The claimed length is 2147483647, the largest int32. It is not negative, so it has to be
    // refused by comparing it with the bytes that remain, before any memory is taken for it.
    EXPECT_THROW(TItem::parseFromData(bytes), MalformedInputError);
    EXPECT_THROW(TList::parseFromData(hexBytes("1a ff ff ff ff 07 61 62 63 64")), MalformedInputError);
    // The tag ca 01 is 202, that is field 25 with a length. TItem has no such field, so the claim
    // reaches the code for unrecognised fields.
    EXPECT_THROW(TItem::parseFromData(hexBytes("ca 01 ff ff ff ff 07 61 62")), MalformedInputError)
        << "unrecognised length-delimited field";
#ifdef VOND_COUNTS_ALLOCATIONS
    // The bound leaves room for small allocations such as messages, test strings and exception
    // texts, and is far below the claimed size.
    EXPECT_LT(gLargestAllocation.load(), size_t{4096});
#endif
}

TEST(Decoding, CodedInputStreamFormLeavesTheEndTagToTheCaller) {
    const std::string bytes = hexBytes("08 05 0c 08 09");
    CodedInputStream in(bytes);
    // Reading stops at the end tag 0c. Had it gone on, the later 08 09 would have changed the code
    // to 9.
    auto m = TErr::parseFromCodedInputStream(in);
    EXPECT_EQ(m->code(), 5);
    EXPECT_TRUE(in.lastTagWas(0x0c));
    // The forms that take a whole input have no caller to match the end tag with a group, so they
    // refuse it.
    EXPECT_THROW(TErr::parseFromData(hexBytes("08 05 0c")), MalformedInputError);
    std::istringstream s(hexBytes("08 05 0c"));
    EXPECT_THROW(TErr::parseFromInputStream(s), MalformedInputError);
}

// ---------------------------------------------------------------- nesting

std::string nestedNodes(int levels) {
    // The innermost node has depth 1, and each pass wraps the bytes so far as field 1 of a new
    // node.
    std::string inner = hexBytes("10 01");
    for (int i = 0; i < levels; ++i) {
        std::string wrapped = "\x0a";
        uint8_t buf[10];
        // The length must be a varint: after 63 wraps the bytes number 128, so the 64th prefix
        // needs two bytes. Ten bytes are the most a 64-bit varint can take.
        uint8_t* end = CodedOutputStream::writeVarint64ToArray(inner.size(), buf);
        wrapped.append(reinterpret_cast<char*>(buf), static_cast<size_t>(end - buf));
        inner = wrapped + inner;
    }
    return inner;
}

std::string nestedGroups(int levels) {
    std::string s;
    // Start tags are 1 times 8 plus 3, end tags 1 times 8 plus 4, so every group opened is closed
    // again.
    for (int i = 0; i < levels; ++i) s += "\x0b";  // group of field 1
    for (int i = 0; i < levels; ++i) s += "\x0c";
    return s;
}

TEST(Nesting, SixtyFourLevelsAcceptedSixtyFiveRefused) {
    auto deep = TNode::parseFromData(nestedNodes(64));
    int levels = 0;
    // The loop must ask hasChild and not test for null: an absent child gives the default
    // instance, whose child is itself, and the walk would not end.
    for (const TNode* n = deep.get(); n->hasChild(); n = n->child().get()) ++levels;
    EXPECT_EQ(levels, 64);
    EXPECT_EQ(deep->data(), nestedNodes(64));
    EXPECT_THROW(TNode::parseFromData(nestedNodes(65)), MalformedInputError);

    // TEmpty knows no fields, so these groups pass through the unrecognised-field code. The same
    // limit of 64 must hold there.
    auto groups = TEmpty::parseFromData(nestedGroups(64));
    EXPECT_EQ(groups->data(), nestedGroups(64));
    EXPECT_THROW(TEmpty::parseFromData(nestedGroups(65)), MalformedInputError);
    EXPECT_THROW(TEmpty::parseFromData(nestedGroups(100000)), MalformedInputError) << "no stack overflow";
}

// ---------------------------------------------------------------- stream limit

// An std::istream over a string without copying it.
class ViewStream : public std::streambuf {
public:
    // setg wants pointers to non-const characters, hence the non-const reference. The string must
    // outlive the stream and must not be resized meanwhile.
    explicit ViewStream(std::string& s) { setg(s.data(), s.data(), s.data() + s.size()); }
};

TEST(StreamLimit, ExactlySixtyFourMiBAcceptedOneMoreRefused) {
    constexpr size_t kLimit = size_t{64} << 20;
    for (size_t total : {kLimit, kLimit + 1}) {
        // The input is one tag byte, four length bytes and the text. At the limit of 67108864
        // bytes the text has 67108859, which fits a four-byte varint, as those reach 268435455.
        const size_t textLen = total - 1 - 4;  // tag, 4-byte length
        // The whole input is filled with text first and the five leading bytes are overwritten in
        // place, which avoids a second large copy.
        std::string bytes(total, 'a');
        bytes[0] = 0x0a;
        uint8_t* end = CodedOutputStream::writeVarint64ToArray(textLen, reinterpret_cast<uint8_t*>(&bytes[1]));
        // Checks the assumption of a four-byte length: it fills positions 1 to 4, so the text
        // begins at 5.
        ASSERT_EQ(end, reinterpret_cast<uint8_t*>(&bytes[5]));

        ViewStream buf(bytes);
        std::istream in(&buf);
        if (total == kLimit) {
            EXPECT_EQ(TItem::parseFromInputStream(in)->id().size(), textLen);
        } else {
            EXPECT_THROW(TItem::parseFromInputStream(in), MalformedInputError);
        }
        EXPECT_EQ(TItem::parseFromData(bytes)->id().size(), textLen) << "no limit on a byte buffer";
    }
}

// ---------------------------------------------------------------- unknown fields

TEST(UnknownFields, ReEmittedByNumberThenWireType) {
    // TErr code 1, then: 9 length-delimited, 5 varint, 9 varint, 9 fixed32,
    // 9 fixed64, 9 group {1: 1}, 5 varint, 1 as length-delimited, 3 fixed32.
    const std::string in = hexBytes(
        "4a 01 78  28 03  08 01  48 01  4d 01 00 00 00  49 02 00 00 00 00 00 00 00  4b 08 01 4c  28 04  0a 00"
        "  1d 05 00 00 00");
    auto m = TErr::parseFromData(in);
    EXPECT_EQ(m->code(), 1);
    // Within a number the order is varint, fixed32, fixed64, length-delimited, group. Values of
    // the same number and type keep the order in which they came, as 28 03 and 28 04 show. The 0a
    // 00 has a known number but the wrong wire type, so it is written after the known code field.
    EXPECT_EQ(toHex(m->data()),
              toHex(hexBytes("08 01  0a 00  1d 05 00 00 00  28 03 28 04  48 01  4d 01 00 00 00"
                             "  49 02 00 00 00 00 00 00 00  4a 01 78  4b 08 01 4c")));
    EXPECT_EQ(m->serializedSize(), static_cast<int32_t>(m->data().size()));
    const UnknownField* nine = m->unknownFields().field(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->lengthDelimited, std::vector<std::string>{"x"});
    ASSERT_EQ(nine->groups.size(), 1u);
    EXPECT_EQ(nine->groups[0].field(1)->varints, std::vector<uint64_t>{1});

    // Merging appends under each number; the result is written after field 2.
    auto merged = TErr::builderWithPrototype(*m).mergeFrom(TErr::builder().mergeFromData(hexBytes("28 09 12 01 7a")).buildPartial())
                      .build();
    EXPECT_EQ(merged->msg(), "z");
    // 3 and 4 come from the copied message and 9 from the merged one, so the existing values stay
    // in front.
    EXPECT_EQ(merged->unknownFields().field(5)->varints, (std::vector<uint64_t>{3, 4, 9}));
    // Six bytes in hex with spaces are 17 characters. The sixth, 0a, is the first unrecognised
    // field, which comes after the known field 2 although its number is 1.
    EXPECT_EQ(toHex(merged->data()).substr(0, 17), "08 01 12 01 7a 0a");
}

TEST(UnknownFields, NestedRecordsKeepTheirOwn) {
    // The error holds an unrecognised field 7 and the item an unrecognised field 25, whose tag is
    // c8 01. Each must return inside its own record, or the lengths and the order of the bytes
    // would change.
    auto m = TList::parseFromData(hexBytes("0a 04 08 00 38 01 1a 05 0a 00 c8 01 05"));
    EXPECT_EQ(toHex(m->data()), "0a 04 08 00 38 01 1a 05 0a 00 c8 01 05");
    EXPECT_TRUE(m->error()->unknownFields().field(7) != nullptr);
    EXPECT_TRUE(m->unknownFields().empty());
}

// ---------------------------------------------------------------- builders

TEST(Builder, BuildChecksRequiredFieldsAndKeepsTheMessage) {
    auto b = TList::builder();
    b.setItem(TItem::builder().setId("x").build());
    EXPECT_THROW(b.build(), MissingRequiredFieldError);
    EXPECT_TRUE(b.hasItem()) << "a failed build keeps the message";
    // The same builder is completed and built again, which works only because the failed attempt
    // did not spend it.
    b.setError(err(0));
    auto m = b.build();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->item()->id(), "x");

    auto incomplete = TErr::builder();
    incomplete.setMsg("no code");
    auto outer = TList::builder();
    // Taking a builder builds it with the required-field check, so the exception comes before the
    // outer message is touched.
    EXPECT_THROW(outer.setErrorBuilder(incomplete), MissingRequiredFieldError);
    EXPECT_FALSE(outer.hasError());
    outer.setErrorBuilder(TErr::builder().setCode(3));
    EXPECT_EQ(outer.build()->error()->code(), 3);

    auto withBadElement = TList::builder();
    // An element made with buildPartial gets into the list unchecked. The outer build finds the
    // missing code because its check goes down into list elements.
    withBadElement.setError(err(0)).addErrs(TErr::builder().buildPartial());
    EXPECT_THROW(withBadElement.build(), MissingRequiredFieldError);
}

TEST(Builder, SpentBuilderChangesNothingUntilCleared) {
    auto b = TItem::builder();
    b.setId("a").addTags("t");
    auto first = b.build();
    ASSERT_NE(first, nullptr);
    // After build has handed out the message the builder holds none, so further builds give null
    // and do not throw.
    EXPECT_EQ(b.build(), nullptr);
    EXPECT_EQ(b.buildPartial(), nullptr);
    // Each setter does nothing on a spent builder but still returns it, so a chain of calls is
    // harmless and cannot reach the message already handed out.
    b.setId("b").setProp(4).addTags("u").clearName();
    EXPECT_FALSE(b.hasId());
    EXPECT_EQ(b.id(), "");
    EXPECT_EQ(b.prop(), 0);
    EXPECT_TRUE(b.tagsList().empty());
    EXPECT_EQ(b.tagsAtIndex(0), nullptr);
    EXPECT_EQ(b.result(), nullptr);
    EXPECT_EQ(first->id(), "a") << "the handed-out message is not changed";
    auto lb = TList::builder();
    lb.setError(err(0)).build();
    EXPECT_EQ(lb.error(), nullptr) << "spent: no value";
    // The merging and builder-taking forms must respect the spent state as well.
    lb.mergeError(err(1)).setErrorBuilder(TErr::builder().setCode(1));
    EXPECT_FALSE(lb.hasError());
    // Clearing starts a new message. Nothing of the first one returns, so the tag "t" is absent
    // from the second.
    b.clear();
    auto again = b.setId("c").build();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id(), "c");
    EXPECT_EQ(again->tagsList(), nullptr);
}

TEST(Builder, BuildPartialHandsOutTheMessageItself) {
    auto b = TItem::builder();
    // Only the address is kept, to show later that buildPartial returns the object the builder was
    // filling and not a copy.
    const TItem* inProgress = b.result().get();
    EXPECT_EQ(b.setId("x").buildPartial().get(), inProgress);
    auto shared = TItem::builder().setId("s").build();
    // The same record is used as a field and as a list element; both places must hold the very
    // pointer that was given.
    auto list = TList::builder().setError(err(0)).setItem(shared).addItems(shared).build();
    EXPECT_EQ(list->item().get(), shared.get()) << "message fields are stored by reference";
    EXPECT_EQ(list->itemsAtIndex(0).get(), shared.get());
}

TEST(Builder, AbsentVersusEmptyLists) {
    // Adding an empty range creates a list, so a reader sees an empty list and not null. The
    // difference exists only in memory, since neither form writes any bytes.
    auto withAddAll = TList::builder().setError(err(0)).addAllItems({}).build();
    ASSERT_NE(withAddAll->itemsList(), nullptr);
    EXPECT_TRUE(withAddAll->itemsList()->empty());
    EXPECT_EQ(withAddAll->itemsAtIndex(0), nullptr);

    // Clearing goes back to no list at all, not to an empty one, and leaves the neighbouring errs
    // alone.
    auto cleared = TList::builder().setError(err(0)).addAllItems({}).addErrs(err(1)).clearItemsList();
    EXPECT_TRUE(cleared.itemsList().empty()) << "a builder's list is never none";
    EXPECT_EQ(cleared.build()->itemsList(), nullptr);

    auto plain = TList::builder().setError(err(0)).build();
    EXPECT_EQ(plain->itemsList(), nullptr);

    auto tags = TItem::builder().addAllTags({}).build();
    ASSERT_NE(tags->tagsList(), nullptr);
    EXPECT_TRUE(tags->tagsList()->empty());
}

TEST(Builder, ListOperations) {
    auto b = TItem::builder();
    // Replacing at an index the list does not have is ignored and does not extend the list.
    b.replaceTagsAtIndex(0, "ignored");
    EXPECT_TRUE(b.tagsList().empty());
    // The list grows to a, b, c, then index 1 becomes "B". Index 7 lies past the end and changes
    // nothing.
    b.addTags("a").addAllTags({"b", "c"}).replaceTagsAtIndex(1, "B").replaceTagsAtIndex(7, "out of range");
    EXPECT_EQ(b.tagsList(), (std::vector<std::string>{"a", "B", "c"}));
    ASSERT_NE(b.tagsAtIndex(2), nullptr);
    EXPECT_EQ(*b.tagsAtIndex(2), "c");
    EXPECT_EQ(toHex(b.build()->data()), "2a 01 61 2a 01 42 2a 01 63");

    auto lb = TList::builder();
    lb.setError(err(0)).addItems(TItem::builder().setId("1").build()).replaceItemsAtIndex(0, nullptr);
    EXPECT_EQ(lb.itemsAtIndex(0), TItem::defaultInstance()) << "a null element stands for the default instance";
}

TEST(Builder, ClearFieldGivesDefaultInstance) {
    auto b = TList::builder();
    b.setItem(TItem::builder().setId("x").build()).clearItem();
    EXPECT_FALSE(b.hasItem());
    // An absent message field reads as the shared default instance and not as null, so calls can
    // be chained; hasItem tells the two cases apart.
    EXPECT_EQ(b.item(), TItem::defaultInstance());
    auto m = b.setError(err(0)).build();
    EXPECT_FALSE(m->hasItem());
    EXPECT_EQ(m->item(), TItem::defaultInstance());
    EXPECT_FALSE(m->item()->hasId());
    EXPECT_EQ(TItem::defaultInstance(), TItem::builder().defaultInstance());
}

TEST(Builder, MergeFieldStoresOrMerges) {
    auto given = TItem::builder().setName("new").build();
    auto b = TList::builder();
    b.mergeItem(given);
    EXPECT_EQ(b.item().get(), given.get()) << "unset field: the given record itself";

    auto present = TItem::builder().setId("id").setName("old").build();
    auto c = TList::builder();
    // Both records are shared and may be held elsewhere, so the merge has to go into a new object.
    c.setItem(present).mergeItem(given);
    EXPECT_NE(c.item().get(), present.get());
    EXPECT_EQ(c.item()->id(), "id");
    EXPECT_EQ(c.item()->name(), "new");
    EXPECT_EQ(present->name(), "old") << "the present record is not changed";

    auto d = TList::builder();
    // The field is set here, but to the default instance, which holds nothing worth merging. The
    // given record is stored as it is, without a copy.
    d.setItem(TItem::defaultInstance()).mergeItem(given);
    EXPECT_EQ(d.item().get(), given.get()) << "default instance recognised by identity";
}

TEST(Builder, MergeFromMessage) {
    auto base = TList::builder()
                    .setError(TErr::builder().setCode(1).setMsg("m").build())
                    .addItems(TItem::builder().setId("a").build())
                    .addItems(TItem::builder().setId("b").build());
    const std::string before = base.result()->data();
    base.mergeFrom(*TList::defaultInstance());
    // The clone is built in place of base, because building base would spend it before the merges
    // below.
    EXPECT_EQ(base.clone().build()->data(), before) << "merging the default instance changes nothing";

    auto other = TList::builder()
                     .setError(TErr::builder().setCode(2).build())
                     .addItems(TItem::builder().setId("c").build())
                     .addItems(TItem::builder().setId("d").build())
                     .build();
    auto merged = base.mergeFrom(other).build();
    // The error is merged field by field: the code 1 becomes 2, while the text "m" stays because
    // the other error has none. Lists are appended, giving a, b, c, d.
    EXPECT_EQ(merged->error()->code(), 2);
    EXPECT_EQ(merged->error()->msg(), "m");
    ASSERT_EQ(merged->itemsList()->size(), 4u);
    EXPECT_EQ(merged->itemsAtIndex(2)->id(), "c");
    EXPECT_EQ(merged->itemsAtIndex(3)->id(), "d");

    auto item = TItem::builder().setId("x").setSize(1).build();
    // Presence decides what is merged, not the value: prop is set to 0 in the source and is
    // therefore present in the result.
    auto over = TItem::builderWithPrototype(*item).mergeFrom(TItem::builder().setSize(2).setProp(0).build()).build();
    EXPECT_EQ(over->id(), "x");
    EXPECT_EQ(over->size(), 2);
    EXPECT_TRUE(over->hasProp());
}

TEST(Builder, MergeWithItselfDoublesTheLists) {
    auto b = TItem::builder();
    b.mergeFromData(hexBytes("2a 01 61 2a 01 62 48 01"));
    // Source and target are the same message. Lists grow while they are being read, so the merge
    // must neither follow its own additions nor use memory that growing has moved.
    b.mergeFrom(*b.result());
    auto m = b.build();
    EXPECT_EQ(*m->tagsList(), (std::vector<std::string>{"a", "b", "a", "b"}));
    EXPECT_EQ(m->unknownFields().field(9)->varints, (std::vector<uint64_t>{1, 1}));
}

TEST(Builder, CloneAndResult) {
    auto b = TItem::builder();
    b.setId("a");
    // The clone must have a message of its own, or setting "b" would show through the first
    // builder.
    auto copy = b.clone();
    copy.setId("b");
    EXPECT_EQ(b.id(), "a");
    EXPECT_EQ(copy.id(), "b");
    auto replacement = std::make_shared<TItem>();
    // The builder goes on with the given object itself: the id "a" is gone with the old message,
    // and build returns this very pointer.
    b.setResult(replacement);
    EXPECT_EQ(b.result(), replacement);
    EXPECT_FALSE(b.hasId());
    EXPECT_EQ(b.setId("c").build().get(), replacement.get());
}

TEST(Builder, MergeFromDataAppendsToWhatIsThere) {
    auto b = TList::builder();
    b.setError(err(4)).addItems(TItem::builder().setId("a").build());
    // The error on the wire carries only msg, with no code. It is merged into the one already set,
    // so the required code 4 is still there when build checks.
    b.mergeFromData(hexBytes("0a 04 12 02 6d 73 1a 03 0a 01 62"));
    auto m = b.build();
    EXPECT_EQ(m->error()->code(), 4);
    EXPECT_EQ(m->error()->msg(), "ms");
    EXPECT_EQ(m->itemsList()->size(), 2u);
}

TEST(DefaultInstance, OneInstanceCreatedOnceAcrossThreads) {
    // Sized before the threads start, so that each writes its own element without a lock; the
    // elements are read only after the joins.
    std::vector<const TNode*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = TNode::defaultInstance().get(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
    // A default node's child is the same node and not a new one, since otherwise creating the
    // default of a recursive type would have no end.
    EXPECT_EQ(TNode::defaultInstance()->child(), TNode::defaultInstance()) << "recursive type";
    EXPECT_EQ(TNode::defaultInstance()->serializedSize(), 0);
}

// ---------------------------------------------------------------- oracle

TEST(Oracle, EveryVarintAndTextLengthEncodesAsLibprotobufDoes) {
    vond::test::ProtobufOracle oracle(VOND_TEST_SCHEMA_DIR);
    oracle.load("test.proto");
    const auto* d = oracle.type("TItem");
    for (int bits = 0; bits <= 64; ++bits) {
        // Even counts give a power of two and odd ones a power less one: 7 gives 127, the last
        // one-byte value, and 14 gives 16384, the first of three bytes. 64 is handled apart
        // because shifting a 64-bit value by 64 is undefined.
        const uint64_t value = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - (bits % 2);
        // Lengths run from 0 to 40 and then from 71 to 94, so short and longer texts are both
        // covered.
        const size_t length = static_cast<size_t>(bits) + (bits > 40 ? 30 : 0);  // 0 to 94 bytes
        const std::string text(length, static_cast<char>('a' + bits % 26));
        auto theirs = oracle.make("TItem");
        const auto* r = theirs->GetReflection();
        r->SetInt64(theirs.get(), d->FindFieldByName("size"), static_cast<int64_t>(value));
        // The cast keeps the low 32 bits, so 31 bits give the largest int32, 32 bits give 0, and
        // 33 bits give -1 with its ten-byte form.
        r->SetInt32(theirs.get(), d->FindFieldByName("prop"), static_cast<int32_t>(value));
        r->SetString(theirs.get(), d->FindFieldByName("id"), text);
        auto ours = TItem::builder()
                        .setSize(static_cast<int64_t>(value))
                        .setProp(static_cast<int32_t>(value))
                        .setId(text)
                        .build();
        EXPECT_EQ(toHex(ours->data()), toHex(theirs->SerializeAsString())) << bits << " bits";
        EXPECT_EQ(ours->serializedSize(), static_cast<int32_t>(theirs->ByteSizeLong()));
        auto back = TItem::parseFromData(theirs->SerializeAsString());
        EXPECT_EQ(back->size(), static_cast<int64_t>(value));
        EXPECT_EQ(back->id(), text);
    }
}

TEST(Oracle, TestSchemaRoundTripsWithLibprotobuf) {
    vond::test::ProtobufOracle oracle(VOND_TEST_SCHEMA_DIR);
    oracle.load("test.proto");
// A macro, because the type is needed at compile time for the two functions and as text for
// libprotobuf's lookup. Rebuilding through builderWithPrototype takes each message through the
// builder's copying before it is encoded.
#define VOND_CHECK(T) \
    oracle.expectRoundTrip(#T, [](const std::string& b) { return T::parseFromData(b); }, \
                           [](const T& m) { return T::builderWithPrototype(m).build(); });
    VOND_MESSAGES_TEST(VOND_CHECK)
#undef VOND_CHECK
}

}  // namespace
