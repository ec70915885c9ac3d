// A driver library with the raw command exports only, for "ie": the
// command function answers from a table, the second form falls through
// for "pass" and fails for "fail".
#include <cstdint>
#include <cstring>

namespace {

#ifdef IEDRV_VMP
const char* replyTo(const char* command) {
    if (strcmp(command, "status\r") == 0) return "\r\nline one\rline two\r*\r";
    if (strcmp(command, "plain\r") == 0) return "\r\rvalue 5\r\r";
    if (strcmp(command, "prompt @\r") == 0) return "ok@ ";
    return nullptr;
}
#else
char g_reply[64];
#endif

} // namespace

extern "C" {

#ifdef IEDRV_VMP
__attribute__((visibility("default"))) int32_t ex_ns_dbgVMP(uintptr_t command, uintptr_t reply) {
    const char* r = replyTo(reinterpret_cast<const char*>(command));
    if (!r) return 0x9000;
    strcpy(reinterpret_cast<char*>(reply), r);
    return 0;
}
#else
__attribute__((visibility("default"))) int32_t ex_dbgcommand(const char* command, uint32_t length,
                                                             char** reply, uint32_t* second) {
    *second = 0;
    if (length == 4 && strncmp(command, "pass", 4) == 0) return -1;
    if (strncmp(command, "fail", length) == 0) return 0x9000;
    strcpy(g_reply, "got ");
    strncat(g_reply, command, sizeof g_reply - 5 < length ? sizeof g_reply - 5 : length);
    *reply = g_reply;
    return 0;
}
#endif

} // extern "C"
