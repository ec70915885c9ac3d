// The version record that every module of ours carries, read back by
// GetFileVersionInfoA/VerQueryValueA. A module declares it once:
//   MVX_MODULE_VERSION(1, 0, 0, 0, "E1.00a", "ZJQ0 kernel library");
// It lives in an ELF section of its own, so it can be read from the file
// without loading the module.
#pragma once
#include <cstdint>

#define MVX_VERSION_SECTION ".mvxversion"
#define MVX_VERSION_MAGIC 0x5256584Du // "MXVR"

struct MvxVersionRecord {
    uint32_t magic;
    uint16_t major, minor, build, revision; // file version
    char comments[64];                      // the "Comments" string, may be empty
    char description[64];                   // the "FileDescription" string
};
static_assert(sizeof(MvxVersionRecord) == 140);

// clang-format off
#define MVX_MODULE_VERSION(maj, min, bld, rev, comments, description)                              \
    extern "C" __attribute__((used, visibility("hidden"), section(MVX_VERSION_SECTION)))           \
    const MvxVersionRecord mvx_version_record = {MVX_VERSION_MAGIC, maj, min, bld, rev,            \
                                                 comments, description}
// clang-format on
