// Decoding and encoding a folder listing of 10,000 file records with our
// message classes, against libprotobuf's generated classes for the same schema
// in the same run: on the heap, with an Arena, and with an Arena that starts
// from an initial block large enough for the whole listing.
//
// Targets: decoding takes at most 0.80x the time of the fastest libprotobuf
// form; encoding at most 0.80x the time of the fastest libprotobuf form. A
// decoding run includes the decoded message's release (an Arena frees in
// bulk, ours releases record by record), and each encoding starts from a
// freshly decoded message, so that both sides compute their sizes in the
// timed part. Before any figure, both sides' decoded listings are compared
// through a checksum over every field, and both re-encodings must be the
// input byte for byte.
#include <google/protobuf/arena.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "appsvr.msg.h"
#include "appsvr.pb.h"
#include "bench/BenchSupport.h"

namespace {

using namespace vond::bench;
namespace pb = google::protobuf;

constexpr int kEntries = 10000;
constexpr int kRounds = 9;
constexpr double kRoundSeconds = 0.1;  // of each side

// A name of 20 to 40 UTF-8 bytes, ASCII mixed with two- and three-byte characters.
std::string entryName(int i) {
  static const char* const pieces[] = {"照片", "-", "é", "IMG_", "文件", "ü", "0"};
  const size_t target = 20 + static_cast<size_t>(i % 21);
  std::string s;
  for (int k = 0; s.size() < target; ++k) {
    const std::string piece = pieces[(i + k * 3) % 7];
    if (s.size() + piece.size() > target) {
      s.append(target - s.size(), 'a' + static_cast<char>(k % 26));
      break;
    }
    s += piece;
  }
  return s;
}

std::string hexId(int i, size_t len) {
  static const char digits[] = "0123456789abcdef";
  std::string s(len, '0');
  uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(i + 1);
  for (size_t k = 0; k < len; ++k) {
    s[k] = digits[(x >> ((k * 4) % 64)) & 0xF];
    if (k % 16 == 15) x = x * 6364136223846793005ull + 1442695040888963407ull;
  }
  return s;
}

// The listing, through our builders: every FileInfo3 field present, times of
// six varint bytes, one record in ten a folder.
std::string listingBytes() {
  auto b = vond::ListResponse::builder();
  b.setErrorBuilder(vond::Error::builder().setCode(0).setMsg("ok"));
  for (int i = 0; i < kEntries; ++i) {
    const int64_t t = 1300000000000 + int64_t{i} * 7919;
    auto f = vond::FileInfo3::builder();
    f.setId(hexId(i, 32))
        .setParentId(hexId(7, 32))
        .setHash(hexId(i * 31 + 5, 40))
        .setName(entryName(i))
        .setFsize(int64_t{i} * 104729 % 5000000000)
        .setType(i % 10 == 0 ? "d" : "f")
        .setModifyTime(t)
        .setOpTime(t + 1000)
        .setProp((i % 3) == 0 ? 256 : 0)
        .setExpireTime(t + 86400000)
        .setCreateTime(t - 5000)
        .setServerTime(t + 3);
    b.addFileList(f.build());
  }
  b.setFileBuilder(
      vond::FileInfo3::builder().setId(hexId(kEntries, 32)).setName("root").setType("d"));
  b.setUserBuilder(vond::UserInfo3::builder()
                       .setTotalPersistSpace(int64_t{5} << 32)
                       .setUsedPersistSpace(123456789));
  return b.build()->data();
}

// ---- The checksum over every field (has-flag and value) --------------------

void add(Digest& d, bool has, int64_t v) {
  const int64_t w[2] = {has, has ? v : 0};
  d.update(w, sizeof w);
}
void add(Digest& d, bool has, const std::string& v) {
  const int64_t w[2] = {has, static_cast<int64_t>(v.size())};
  d.update(w, sizeof w);
  d.update(v);
}

void addOurs(Digest& d, const vond::FileInfo3& f) {
  add(d, f.hasId(), f.id());
  add(d, f.hasParentId(), f.parentId());
  add(d, f.hasHash(), f.hash());
  add(d, f.hasName(), f.name());
  add(d, f.hasFsize(), f.fsize());
  add(d, f.hasType(), f.type());
  add(d, f.hasModifyTime(), f.modifyTime());
  add(d, f.hasOpTime(), f.opTime());
  add(d, f.hasProp(), f.prop());
  add(d, f.hasExpireTime(), f.expireTime());
  add(d, f.hasCreateTime(), f.createTime());
  add(d, f.hasServerTime(), f.serverTime());
}
void addTheirs(Digest& d, const ::FileInfo3& f) {
  add(d, f.has_id(), f.id());
  add(d, f.has_parentid(), f.parentid());
  add(d, f.has_hash(), f.hash());
  add(d, f.has_name(), f.name());
  add(d, f.has_fsize(), f.fsize());
  add(d, f.has_type(), f.type());
  add(d, f.has_modifytime(), f.modifytime());
  add(d, f.has_optime(), f.optime());
  add(d, f.has_prop(), f.prop());
  add(d, f.has_expiretime(), f.expiretime());
  add(d, f.has_createtime(), f.createtime());
  add(d, f.has_servertime(), f.servertime());
}

uint64_t checksum(const vond::ListResponse& m) {
  Digest d;
  add(d, m.hasError(), m.error()->code());
  add(d, m.error()->hasMsg(), m.error()->msg());
  add(d, m.hasFile(), 0);
  addOurs(d, *m.file());
  const auto* list = m.fileListList();
  add(d, true, list ? static_cast<int64_t>(list->size()) : 0);
  if (list)
    for (const auto& f : *list) addOurs(d, *f);
  const vond::UserInfo3& u = *m.user();
  add(d, m.hasUser(), 0);
  add(d, u.hasTotalPersistSpace(), u.totalPersistSpace());
  add(d, u.hasUsedPersistSpace(), u.usedPersistSpace());
  add(d, u.hasTotalTransferSpace(), u.totalTransferSpace());
  add(d, u.hasUsedTransferSpace(), u.usedTransferSpace());
  add(d, u.hasBaseSpace(), u.baseSpace());
  add(d, u.hasExpSpace(), u.expSpace());
  add(d, u.hasPurchaseSpace(), u.purchaseSpace());
  add(d, u.hasVisablePresistSpace(), u.visablePresistSpace());
  add(d, u.hasTotalFileCount(), u.totalFileCount());
  add(d, u.hasTotalDirCount(), u.totalDirCount());
  add(d, u.hasBadge(), u.badge());
  add(d, true, static_cast<int64_t>(m.unknownFields().serializedSize()));
  return d.value();
}

uint64_t checksum(const ::ListResponse& m) {
  Digest d;
  add(d, m.has_error(), m.error().code());
  add(d, m.error().has_msg(), m.error().msg());
  add(d, m.has_file(), 0);
  addTheirs(d, m.file());
  add(d, true, m.filelist_size());
  for (const auto& f : m.filelist()) addTheirs(d, f);
  const ::UserInfo3& u = m.user();
  add(d, m.has_user(), 0);
  add(d, u.has_totalpersistspace(), u.totalpersistspace());
  add(d, u.has_usedpersistspace(), u.usedpersistspace());
  add(d, u.has_totaltransferspace(), u.totaltransferspace());
  add(d, u.has_usedtransferspace(), u.usedtransferspace());
  add(d, u.has_basespace(), u.basespace());
  add(d, u.has_expspace(), u.expspace());
  add(d, u.has_purchasespace(), u.purchasespace());
  add(d, u.has_visablepresistspace(), u.visablepresistspace());
  add(d, u.has_totalfilecount(), u.totalfilecount());
  add(d, u.has_totaldircount(), u.totaldircount());
  add(d, u.has_badge(), u.badge());
  add(d, true, static_cast<int64_t>(m.unknown_fields().field_count()));
  return d.value();
}

// ---- The sides ----------------------------------------------------------------

// The processor time of one run of `once`.
double timed(const std::function<void()>& once) {
  const double start = threadSeconds();
  once();
  return threadSeconds() - start;
}

// The processor time of the timed part of one run; `prepare` runs untimed before it
// and what it made is released untimed after it.
template <class Prepared>
double timedPart(const std::function<Prepared()>& prepare,
                 const std::function<void(Prepared&)>& part) {
  Prepared p = prepare();
  const double start = threadSeconds();
  part(p);
  return threadSeconds() - start;
}

// One initial block for the Arena reference, reused by every run.
struct InitialBlock {
  std::vector<char> bytes;
  pb::ArenaOptions options() {
    pb::ArenaOptions o;
    o.initial_block = bytes.data();
    o.initial_block_size = bytes.size();
    return o;
  }
};

}  // namespace

int main() {
  printHeader("vond_bench_messages");
  const std::string bytes = listingBytes();
  std::printf("ListResponse with %d FileInfo3 records: %zu bytes\n", kEntries, bytes.size());

  // ---- Both sides decode the same listing and give back the same bytes ----
  auto ours = vond::ListResponse::parseFromData(bytes);
  ::ListResponse theirs;
  if (!theirs.ParseFromString(bytes)) die("libprotobuf refused the listing");
  const uint64_t ourSum = checksum(*ours), theirSum = checksum(theirs);
  std::printf("checksum over every decoded field: ours %016llx, libprotobuf %016llx\n",
              static_cast<unsigned long long>(ourSum), static_cast<unsigned long long>(theirSum));
  const bool sameFields = ourSum == theirSum && ours->fileListList() &&
                          ours->fileListList()->size() == static_cast<size_t>(kEntries);
  const bool sameBytes = ours->data() == bytes && theirs.SerializeAsString() == bytes;

  InitialBlock block;
  {
    pb::Arena arena;
    pb::Arena::CreateMessage<::ListResponse>(&arena)->ParseFromString(bytes);
    block.bytes.resize(arena.SpaceAllocated() + (size_t{1} << 20));
  }
  std::printf("Arena initial block: %zu bytes\n", block.bytes.size());

  // ---- Decoding ----
  const auto decodeOurs = [&] { keep(vond::ListResponse::parseFromData(bytes).get()); };
  const auto decodeHeap = [&] {
    ::ListResponse m;
    keep(m.ParseFromString(bytes));
  };
  const auto decodeArena = [&] {
    pb::Arena arena;
    keep(pb::Arena::CreateMessage<::ListResponse>(&arena)->ParseFromString(bytes));
  };
  const auto decodeArenaBlock = [&] {
    pb::Arena arena(block.options());
    keep(pb::Arena::CreateMessage<::ListResponse>(&arena)->ParseFromString(bytes));
  };
  if (check("decode", "checksum over every field", sameFields)) {
    const std::vector<Side> sides = {
        [&] { return timed(decodeOurs); }, [&] { return timed(decodeHeap); },
        [&] { return timed(decodeArena); }, [&] { return timed(decodeArenaBlock); }};
    const Rounds times = rotate(kRounds, sides, runsFor(sides[0], kRoundSeconds));
    const std::vector<std::string> names = {"ours", "libprotobuf heap", "libprotobuf Arena",
                                            "libprotobuf Arena+block"};
    printRounds("decode", names, times);
    for (size_t s = 1; s < names.size(); ++s)
      std::printf("decode: ours / %s %s\n", names[s].c_str(),
                  describe(figureOf(timeRatios(times, 0, s))).c_str());
    const size_t best = fastestSide(times, {1, 2, 3});
    verdict("decode", "time ours / " + names[best] + " (the fastest)",
            figureOf(timeRatios(times, 0, best)), Goal::AtMost, 0.80);
  }

  // ---- Encoding ----
  using OurMsg = std::shared_ptr<const vond::ListResponse>;
  const std::function<OurMsg()> freshOurs = [&] {
    return vond::ListResponse::parseFromData(bytes);
  };
  const std::function<void(OurMsg&)> encodeOurs = [](OurMsg& m) { keep(m->data().size()); };
  using HeapMsg = std::unique_ptr<::ListResponse>;
  const std::function<HeapMsg()> freshHeap = [&] {
    auto m = std::make_unique<::ListResponse>();
    m->ParseFromString(bytes);
    return m;
  };
  const std::function<void(HeapMsg&)> encodeHeap = [](HeapMsg& m) {
    keep(m->SerializeAsString().size());
  };
  struct ArenaMsg {
    std::unique_ptr<pb::Arena> arena;
    ::ListResponse* m;
  };
  const std::function<ArenaMsg()> freshArena = [&] {
    ArenaMsg a{std::make_unique<pb::Arena>(block.options()), nullptr};
    a.m = pb::Arena::CreateMessage<::ListResponse>(a.arena.get());
    a.m->ParseFromString(bytes);
    return a;
  };
  const std::function<void(ArenaMsg&)> encodeArena = [](ArenaMsg& a) {
    keep(a.m->SerializeAsString().size());
  };
  if (check("encode", "re-encodings byte for byte", sameBytes)) {
    const std::vector<Side> sides = {[&] { return timedPart(freshOurs, encodeOurs); },
                                     [&] { return timedPart(freshHeap, encodeHeap); },
                                     [&] { return timedPart(freshArena, encodeArena); }};
    const Rounds times = rotate(kRounds, sides, runsFor(sides[0], kRoundSeconds));
    const std::vector<std::string> names = {"ours", "libprotobuf heap", "libprotobuf Arena+block"};
    printRounds("encode", names, times);
    for (size_t s = 1; s < names.size(); ++s)
      std::printf("encode: ours / %s %s\n", names[s].c_str(),
                  describe(figureOf(timeRatios(times, 0, s))).c_str());
    const size_t best = fastestSide(times, {1, 2});
    verdict("encode", "time ours / " + names[best] + " (the fastest)",
            figureOf(timeRatios(times, 0, best)), Goal::AtMost, 0.80);
  }
  return exitCode();
}
