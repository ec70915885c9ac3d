// fuzz_seeds SOURCE_ROOT OUTPUT: writes the seed corpus of every target
// (OUTPUT/corpus/TARGET/), the device files the targets load (OUTPUT/seeds/)
// and the device databases (OUTPUT/../LIB/) from the generators'
// descriptions.
#include "devgen.h"
#include "lmf_crafted.h"
#include "lmfgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
// Both roots are plain prefixes for text() and put(), so main must set them before the first call
// to either, chip() and program() included.
std::string g_src, g_out;
// Failures are counted rather than stopping the run, so one bad description still lets the
// remaining seeds be written; main turns a nonzero count into exit status 1.
int g_failed = 0;

// Returns the file's contents unchanged. A file that cannot be opened gives an empty string and is
// not counted here; it shows up only if the builder given the text refuses it.
std::string text(const std::string& rel) {
    std::ifstream in(g_src + "/" + rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The flag is separate from the prefix value because 0 is itself a valid selector byte, as in
// value0 and ocd0. Without the flag the bytes are written exactly as given.
void put(const std::string& rel, const std::vector<uint8_t>& bytes, uint8_t prefix = 0,
         bool prefixed = false) {
    const std::filesystem::path p = g_out + "/" + rel;
    // Creates missing parents, so callers can name new folders freely. This overload throws on
    // failure, which nothing here catches, so the run ends there.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    if (prefixed) out.put(char(prefix));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A stream that failed to open also fails its writes, so this one test covers both cases.
    if (!out) ++g_failed;
}

std::vector<uint8_t> bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// On a refused description the error is printed and counted, and whatever the builder left in the
// vector is still returned, so the caller writes it all the same.
std::vector<uint8_t> chip(const char* name) {
    std::vector<uint8_t> out;
    std::string err;
    if (!devgen::Build(text(std::string("testdata/chips/") + name + ".txt"), out, err)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, err.c_str());
        ++g_failed;
    }
    return out;
}

// The stream flag chooses between two output forms of one description; main stores the false form
// as .lmf and the true form as .lnk.
std::vector<uint8_t> program(const char* name, bool stream) {
    std::vector<uint8_t> out;
    std::string err;
    if (!LmfGenBuild(text(std::string("testdata/programs/") + name + ".txt"), stream, &out, &err)) {
        std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, err.c_str());
        ++g_failed;
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SOURCE_ROOT OUTPUT\n");
        return 2;
    }
    g_src = argv[1];
    g_out = argv[2];
    for (const char* c : {"df0103", "df0148", "df0547", "dr1021"}) {
        put(std::string("corpus/dev_file/") + c, chip(c));
        put(std::string("seeds/") + c + ".zjq", chip(c));
    }
    // The databases also where the kernel looks for them: LIB beside the
    // program's folder.
    for (const char* c : {"b0xxx", "b0rxxx"}) {
        put(std::string("corpus/dev_db/") + c, chip(c));
        // The file system resolves the two dots through OUTPUT, so if OUTPUT is a symbolic link,
        // LIB lands beside the link's target.
        put(std::string("../LIB/") + c + ".zjq", chip(c));
    }
    // The checksums are valid and must be redone after an edit: in the first record
    // 04+01+00+01+02+03+04 is 0F, whose two's complement is F1. The second record sets segment
    // 1000, base 10000 hex, so AA BB belong at 10010.
    const std::string hex = ":0401000001020304F1\r\n:020000021000EC\r\n:02001000AABB89\r\n"
                            ":00000001FF\r\n";
    // The S1 and S2 records put the same four bytes at address 100 hex, with two and three address
    // bytes. Checksums are the ones' complement: 07+01+00+01+02+03+04 is 12, giving ED.
    const std::string srec = "S00600004844521B\r\nS107010001020304ED\r\nS20800010001020304EC\r\n"
                             "S804000000FB\r\n";
    put("corpus/hex_srec/hex", bytes(hex));
    put("corpus/hex_srec/srec", bytes(srec));
    // The length counts the characters after the percent sign, 0E being 14, and the checksum adds
    // the digits other than its own: 0+E+6+4+1+0+0+0+0+0+0+1 is 1A.
    put("corpus/hex_srec/tek", bytes("%0E61A410000001\r\n\n%0781010\r\n"));
    for (const char* p : {"demo0103", "bank0148", "syms1021"}) {
        put(std::string("corpus/lmf/") + p + ".lmf", program(p, false));
        put(std::string("corpus/lmf/") + p + ".lnk", program(p, true));
    }
    put("corpus/lmf/crafted.lmf", CraftedModule(20, 3000, 10));
    // Download: the low nibble picks the type (0 detect, 1 S-records, 2 HEX,
    // 5 binary, 6 record stream: see fuzz_download.cpp), 0x10 loads the
    // symbols too.
    put("corpus/download/hex", bytes(hex), 0x10, true);
    // The same text as the previous seed; 0x10 leaves the type to detection, while 0x12 names HEX.
    put("corpus/download/hex-typed", bytes(hex), 0x12, true);
    put("corpus/download/srec", bytes(srec), 0x01, true);
    put("corpus/download/coff", program("bank0148", false), 0x10, true);
    put("corpus/download/stream", program("bank0148", true), 0x16, true);
    put("corpus/download/binary", {1, 2, 3, 4, 5}, 0x05, true);
    // The drivers' readers: every sample chip of its core.
    for (const char* c : {"df0103", "df0148", "df0262", "df0520", "df0547", "df9216"}) {
        put(std::string("corpus/ocd_dev_file/") + c, chip(c));
        put(std::string("corpus/pod_dev_data/") + c, chip(c));
    }
    for (const char* c : {"dr1021", "dr1088"})
        put(std::string("corpus/ocdr_dev_file/") + c, chip(c));
    // The registry and profile files, and a value of each type.
    const std::string reg = "[HKEY_CURRENT_USER\\SOFTWARE\\Key]\r\n\"name\"=sz:\"a \\\"text\\\"\"\r\n"
                            "@=dword:0000002a\r\n\"blob\"=hex:00,ff\r\n\"other\"=hex(b):01,02\r\n"
                            "\"list\"=multi_sz:\"one\",\"two\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B]\r\n"
                            "\"e\"=expand_sz:\"%TMP%\\\\x\"\r\n";
    put("corpus/registry/registry", bytes(reg));
    put("corpus/registry/profile", bytes("[Section]\r\nKey=Value\r\n; note\r\nOther = 12 \r\n[Two]\r\nA=\r\n"));
    // The selector indexes the five types in fuzz_registry.cpp, so the bound must match that
    // table. The explicit length 16 keeps the embedded NULs and the final one. After the name, 11
    // bytes remain: type 3 cuts them to the four bytes "valu", and type 4 reads them as the list
    // "value", "more".
    for (uint8_t t = 0; t < 5; ++t)
        put("corpus/registry/value" + std::to_string(t), bytes(std::string("Name\0value\0more", 16)), t,
            true);
    // A project settings file: its header, a window placement, numbered
    // and indexed keys, the option section; and an environment file's lines.
    put("corpus/project_keys/project",
        bytes("[Project.ID]\r\nVer=200\r\nTarget=fuzz\r\nGeometry=10, 20, 300, 200\r\n"
              "Window=Max\r\nAddress=F000\r\nCount=2\r\n0=Target =0000 - 7FFF\r\n1=OFF\r\n"
              "Geometry1=ON\r\nGeometry2_3=A,B\r\nDelay Count=7\r\n[Option.fuzz]\r\n"
              "File=other.pri\r\n"));
    // Unlike the project seed, this one has bare line feeds, negative coordinates, the largest
    // signed 32-bit number, blanks before an equals sign and a colon in place of one.
    put("corpus/project_keys/environment",
        bytes("[Project.ID]\nGeometry=-5,-5,2147483647,1\nWindow=Icon\nAddress=1F000\n"
              "[Two]\nGeometry   = 1,2,3,4\nWindow:Hide\n"));
    // hwsim's boards: the first byte picks the board (fuzz_hwsim_framing.cpp),
    // the rest is a few requests of its forms.
    const std::vector<uint8_t> ocd = {0x00, 0xFF, 0x00, 0x01,                    // version
                                      0x00, 0xFF, 0x00, 0x0A, 0x01, 0xFF,        // set state
                                      0x00, 0x01, 0x00, 0x00, 0x40,              // ident
                                      0x00, 0x01, 0x00, 0x00, 0x44, 0xF8, 0x00, 0x04,
                                      0x00, 0xCC, 0x00, 0x01, 0x02,              // set mode
                                      0x00, 0xCC, 0x00, 0x09, 0x09, 0x01, 0x02, 0, 0, 0, 0, 0, 0,
                                      0x00, 0xCC, 0x00, 0x02, 0x01, 0x04, 0x00, 0xDE, 0, 0,
                                      0x00, 0xCE, 0x00, 0x00,
                                      0x00, 0x01, 0x00, 0x01, 0x10,              // programming mode
                                      0x00, 0x02, 0x00, 0x04, 0x01, 0x28, 0x00, 0x00};
    // Boards 0 to 5 get identical requests, differing only in the selector byte; 6 and 7 go to the
    // two seeds below, whose requests have other forms.
    for (uint8_t b = 0; b < 6; ++b)
        put("corpus/hwsim_framing/ocd" + std::to_string(b), ocd, b, true);
    const std::vector<uint8_t> pod = {0x08, 0x00, 0x00, 0x00,                         // status
                                      0x00, 0x00, 0x04, 0x00, 0x00, 0x02, 0x04, 0x08, // read 4
                                      0x01, 0x00, 0x02, 0x00, 0x00, 0x10, 0x00, 0x00, 0xAA, 0xBB,
                                      0x0A, 0x00, 0x0C, 0x00, 0x00, 0x10, 0, 0, 0x0F, 0x10, 0, 0,
                                      0x55, 0x55, 0x55, 0x55,                         // fill
                                      0x0C, 0x00, 0x01, 0x00};
    put("corpus/hwsim_framing/orbpod", pod, 6, true);
    const std::vector<uint8_t> loop = {0x00, 0, 0, 0, 0x03, 0, 0, 0, 1, 2, 3,
                                       0x01, 0, 0, 0, 0x10, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0, 0};
    put("corpus/hwsim_framing/loop", loop, 7, true);
    // The count itself is not returned because a process status keeps only its low eight bits, so
    // 256 failures would read as success.
    return g_failed ? 1 : 0;
}
