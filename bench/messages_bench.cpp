// Encoding and decoding a folder listing of 10,000 file records with our
// message classes, against libprotobuf's generated classes for the same
// schema (the reference, measured in the same run). Prints both times and
// the ratio ours / libprotobuf for each direction.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "appsvr.msg.h"
#include "appsvr.pb.h"

namespace {

constexpr int kEntries = 10000;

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

struct EntryValues {
    std::string id, parentId, hash, name, type;
    int64_t fsize, modifyTime, opTime, expireTime, createTime, serverTime;
    int32_t prop;
};

EntryValues entry(int i) {
    const int64_t t = 1300000000000 + int64_t{i} * 7919;
    return {hexId(i, 32),      hexId(7, 32),        hexId(i * 31 + 5, 40), entryName(i), i % 10 == 0 ? "d" : "f",
            int64_t{i} * 104729 % 5000000000, t, t + 1000,     t + 86400000,           t - 5000,
            t + 3,            (i % 3) == 0 ? 256 : 0};
}

// The listing through our builders.
std::shared_ptr<const vond::ListResponse> oursListing() {
    auto b = vond::ListResponse::builder();
    b.setErrorBuilder(vond::Error::builder().setCode(0).setMsg("ok"));
    for (int i = 0; i < kEntries; ++i) {
        const EntryValues v = entry(i);
        auto f = vond::FileInfo3::builder();
        f.setId(v.id).setParentId(v.parentId).setHash(v.hash).setName(v.name).setFsize(v.fsize).setType(v.type)
            .setModifyTime(v.modifyTime).setOpTime(v.opTime).setProp(v.prop).setExpireTime(v.expireTime)
            .setCreateTime(v.createTime).setServerTime(v.serverTime);
        b.addFileList(f.build());
    }
    const EntryValues d = entry(kEntries);
    b.setFileBuilder(vond::FileInfo3::builder().setId(d.id).setName("root").setType("d"));
    b.setUserBuilder(vond::UserInfo3::builder().setTotalPersistSpace(int64_t{5} << 32).setUsedPersistSpace(123456789));
    return b.build();
}

const std::string& listingBytes() {
    static const std::string bytes = oursListing()->data();
    return bytes;
}

void BM_Decode_Ours(benchmark::State& state) {
    const std::string& bytes = listingBytes();
    for (auto _ : state) {
        auto m = vond::ListResponse::parseFromData(bytes);
        benchmark::DoNotOptimize(m.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Decode_Libprotobuf(benchmark::State& state) {
    const std::string& bytes = listingBytes();
    for (auto _ : state) {
        ::ListResponse m;
        if (!m.ParseFromString(bytes)) state.SkipWithError("libprotobuf refused the listing");
        benchmark::DoNotOptimize(&m);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Each encoding starts from a freshly decoded message, so that our memoized
// size is computed in the timed part just as libprotobuf computes its sizes.
void BM_Encode_Ours(benchmark::State& state) {
    const std::string& bytes = listingBytes();
    for (auto _ : state) {
        state.PauseTiming();
        auto m = vond::ListResponse::parseFromData(bytes);
        state.ResumeTiming();
        std::string out = m->data();
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Encode_Libprotobuf(benchmark::State& state) {
    const std::string& bytes = listingBytes();
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<::ListResponse>();
        m->ParseFromString(bytes);
        state.ResumeTiming();
        std::string out = m->SerializeAsString();
        benchmark::DoNotOptimize(out.data());
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_Decode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Libprotobuf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Libprotobuf)->Unit(benchmark::kMillisecond);

// Console output as usual, and the mean real time per iteration by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Both implementations must agree on the bytes before their speed means anything.
    ::ListResponse reference;
    if (!reference.ParseFromString(listingBytes()) || reference.filelist_size() != kEntries ||
        reference.SerializeAsString() != listingBytes()) {
        std::fprintf(stderr, "libprotobuf and our classes disagree on the listing's bytes\n");
        return 1;
    }
    std::printf("ListResponse with %d FileInfo3 entries: %zu bytes\n", kEntries, listingBytes().size());

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* what, const char* ours, const char* theirs) {
        auto a = reporter.times.find(ours);
        auto b = reporter.times.find(theirs);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
        std::printf("%s: ours %.3f ms, libprotobuf %.3f ms, ratio ours/libprotobuf %.2f (target <= 1.50)\n", what,
                    a->second, b->second, a->second / b->second);
    };
    ratio("decode", "BM_Decode_Ours", "BM_Decode_Libprotobuf");
    ratio("encode", "BM_Encode_Ours", "BM_Encode_Libprotobuf");
    benchmark::Shutdown();
    return 0;
}
