// libFuzzer target over the decoding of every reply type of the five schema
// files. The first input byte picks the type, the rest is the reply body.
// Whatever decodes must re-encode to bytes that decode again to the same
// encoding; nothing may crash, read out of bounds or allocate far beyond the
// input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "appsvr.msg.h"
#include "common2.msg.h"
#include "fudsvr.msg.h"
#include "loginsvr.msg.h"
#include "tasksvr.msg.h"

namespace {

using Check = void (*)(std::string_view);

[[noreturn]] void fail(const char* what, const char* type) {
    __builtin_fprintf(stderr, "%s: %s\n", type, what);
    std::abort();
}

template <class T>
void check(std::string_view body) {
    const char* name = T::defaultInstance()->typeName();
    std::shared_ptr<const T> m;
    try {
        m = T::parseFromData(body);
    } catch (const vond::MessageError&) {
        if (T::tryParseFromData(body)) fail("tryParseFromData accepted what parseFromData refused", name);
        return;
    }
    if (!m) fail("parseFromData gave no message", name);
    if (!T::tryParseFromData(body)) fail("tryParseFromData refused what parseFromData accepted", name);

    const std::string once = m->data();
    if (m->serializedSize() != static_cast<int32_t>(once.size())) fail("serializedSize differs from the encoding", name);
    std::shared_ptr<const T> again;
    try {
        again = T::parseFromData(once);
    } catch (const vond::MessageError& e) {
        fail(e.what(), name);
    }
    if (again->data() != once) fail("second decoding encodes differently", name);
    if (T::builderWithPrototype(*m).build()->data() != once) fail("builder copy encodes differently", name);
}

struct Entry {
    const char* name;
    Check check;
};

std::vector<Entry> replyTypes() {
    std::vector<Entry> all;
#define VOND_ENTRY(T) all.push_back({#T, &check<vond::T>});
    VOND_MESSAGES_COMMON2(VOND_ENTRY)
    VOND_MESSAGES_LOGINSVR(VOND_ENTRY)
    VOND_MESSAGES_FUDSVR(VOND_ENTRY)
    VOND_MESSAGES_APPSVR(VOND_ENTRY)
    VOND_MESSAGES_TASKSVR(VOND_ENTRY)
#undef VOND_ENTRY
    std::vector<Entry> replies;
    for (const auto& e : all) {
        const size_t n = std::strlen(e.name);
        if (n > 8 && std::strcmp(e.name + n - 8, "Response") == 0) replies.push_back(e);
    }
    return replies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<Entry> types = replyTypes();
    if (size == 0) return 0;
    const Entry& e = types[data[0] % types.size()];
    e.check(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
