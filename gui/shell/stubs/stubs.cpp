// Recording stand-ins (see stubs.h); each names the work that replaces it.
#include "stubs.h"

#include <mvxcore.h>

namespace {
std::vector<StubCall> g_calls;
} // namespace

void stubRecord(const char* name, uint64_t a, uint64_t b, uint64_t c) {
    g_calls.push_back({name, a, b, c});
}
std::vector<StubCall>& stubCalls() {
    return g_calls;
}
std::vector<std::string> stubNames() {
    std::vector<std::string> out;
    for (const StubCall& c : g_calls)
        out.push_back(c.name);
    return out;
}
std::vector<StubCall> stubCallsOf(const char* name) {
    std::vector<StubCall> out;
    for (const StubCall& c : g_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Stand-in until the window environment files land.
int envLoadSettingsFile(const char* path, int type) {
    stubRecord(("envLoadSettingsFile:" + std::string(path)).c_str(), uint64_t(type));
    return 0;
}



