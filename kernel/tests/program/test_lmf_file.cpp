// Load-module file access: buffered reader, cache and kinds, module checks
// against damaged files, work file, sort, duplicate index, pseudo-registers
// and the block stack.
#include "lmf_file.h"
#include "lmfgen.h"
#include "sym_tables.h"
#include "kernel_test_util.h"
#include "test_lmf_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unistd.h>

namespace {

// Drives the load-module file layer through files written to a temporary folder, from the plain
// buffered reader up to opened modules. Most module tests build bytes with Module(), write them
// with dir.write() and open them by path, which enters them in a cache shared by the whole
// process. TearDown therefore calls ResetFile, so that the next test starts with an empty cache,
// and it runs while dir still exists, since the folder goes only with the fixture object. The work
// file, sort, duplicate index, block stack and pseudo-registers are checked as separate units with
// their own setup and release calls.
class LmfFile : public ::testing::Test {
  protected:
    TempDir dir;
    void TearDown() override { ResetFile(); }
};

TEST_F(LmfFile, ReaderByteOrderModesAndEnd) {
    std::string p = dir.write("r.bin", {0x11, 0x22, 0x33, 0x44, 0x55});
    LmfReader r;
    ASSERT_EQ(r.open(p.c_str(), 5), 0);
    uint8_t b[8] = {};
    // An opened reader has no position of its own: without a call to position() first, read
    // answers -1.
    EXPECT_EQ(r.read(b, 4, 1), -1); // no position yet
    // Mode 0 delivers the four bytes reversed, modes 1 and 2 in file order. Every pass starts
    // again at 0, so the loop ends at offset 4 with just 0x55 unread, which the short read below
    // depends on.
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(r.position(0), 0);
        ASSERT_EQ(r.read(b, 4, mode), 4);
        if (mode == 0)
            EXPECT_EQ(0, memcmp(b, "\x44\x33\x22\x11", 4));
        else
            EXPECT_EQ(0, memcmp(b, "\x11\x22\x33\x44", 4));
    }
    // Past the end: the byte left is delivered and the answer is 0.
    memset(b, 0, sizeof b);
    EXPECT_EQ(r.read(b, 4, 2), 0);
    EXPECT_EQ(b[0], 0x55);
    // The length itself is already out of range: for five bytes the last valid position is 4.
    EXPECT_EQ(r.position(5), -2);
    EXPECT_EQ(r.position(100), -2);
    EXPECT_EQ(r.close(), 0);
}

TEST_F(LmfFile, ReaderAcrossBufferEnd) {
    std::vector<uint8_t> big(3 * LmfReader::kSize + 7);
    // Since 7 is odd, i * 7 taken modulo 256 repeats only after 256 bytes, so data delivered from
    // a slightly wrong offset cannot match by chance.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    std::string p = dir.write("big.bin", big);
    LmfReader r;
    ASSERT_EQ(r.open(p.c_str(), uint32_t(big.size())), 0);
    // The second and third starts lie just before a multiple of the buffer size. From kSize - 3 a
    // read of 20 takes 3 bytes before that boundary and 17 after it; from 2 * kSize - 1 it takes 1
    // and 19.
    for (uint32_t at : {0u, LmfReader::kSize - 3, 2 * LmfReader::kSize - 1}) {
        // On success position() answers the new offset, not 0.
        ASSERT_EQ(r.position(at), at);
        uint8_t b[20];
        ASSERT_EQ(r.read(b, 20, 2), 20) << at;
        EXPECT_EQ(0, memcmp(b, &big[at], 20)) << at;
        ASSERT_EQ(r.read(b, 20, 2), 20) << at; // the next 20 follow on
        EXPECT_EQ(0, memcmp(b, &big[at + 20], 20)) << at;
    }
}

TEST_F(LmfFile, CacheKindsAndEntries) {
    auto coff = Module(kTinyModule, false);
    std::string lm = dir.write("a.lmf", coff);
    uint32_t i1, i2, i3, k;
    ASSERT_EQ(lmfCacheOpen(lm.c_str(), 0, &i1, &k), 0);
    EXPECT_EQ(k, 1u);
    // The same path and offset must find the existing entry again instead of adding one.
    ASSERT_EQ(lmfCacheOpen(lm.c_str(), 0, &i2, &k), 0);
    EXPECT_EQ(i1, i2);
    // A second module offset makes a second entry (its bytes: not a module).
    EXPECT_EQ(lmfCacheOpen(lm.c_str(), 4, &i3, &k), 0xB004);
    // Two whole modules back to back in one file, so the second one starts at coff.size().
    std::string twice = dir.write("two.lmf", [&] {
        auto v = coff;
        v.insert(v.end(), coff.begin(), coff.end());
        return v;
    }());
    ASSERT_EQ(lmfCacheOpen(twice.c_str(), 0, &i1, &k), 0);
    ASSERT_EQ(lmfCacheOpen(twice.c_str(), uint32_t(coff.size()), &i2, &k), 0);
    // An entry is identified by path and module offset together; by path alone the second module
    // would be taken for the first.
    EXPECT_NE(i1, i2);
    EXPECT_EQ(lmfCacheEntry(i2)->moduleOffset, coff.size());

    // Covers both kinds, 1 for COFF and 2 for a record stream. A stream is known by two bytes: 'M'
    // goes with a second mark at offset 4, 0xA5 with one at offset 7. Unknown content gives
    // 0xB004, a file too short to tell gives 0xB015.
    struct Case {
        std::vector<uint8_t> bytes;
        ErrCode rc;
        uint32_t kind;
    } cases[] = {
        {{0x11, 0x48, 0, 0}, 0, 1},
        {{'M', 0, 0, 0, 'J', 0, 0, 0}, 0, 2},
        {{0xA5, 0, 0, 0, 0, 0, 0, '?'}, 0, 2},
        {{'M', 0, 0, 0, 'X', 0, 0, 0}, 0xB004, 0},
        {{0x48}, 0xB015, 0},
        {{}, 0xB015, 0},
    };
    int n = 0;
    for (auto& c : cases) {
        // n goes up here, after naming the file, so a failure reported with 3 belongs to file k2.
        std::string p = dir.write("k" + std::to_string(n++), c.bytes);
        EXPECT_EQ(lmfCacheOpen(p.c_str(), 0, &i1, &k), c.rc) << n;
        // A refused file has no kind to compare; the 0 in those rows is only a filler.
        if (!c.rc) {
            EXPECT_EQ(k, c.kind) << n;
        }
    }
    // A file that cannot be found has its own code, apart from those for bad content.
    EXPECT_EQ(lmfCacheOpen((dir.path + "/missing").c_str(), 0, &i1, &k), 0xB016);
}

TEST_F(LmfFile, ResetFileDeletesOnlyTheKernelsCopies) {
    auto coff = Module(kTinyModule, false);
    // Both files have the same bytes, so only the mark set below can make the reset treat them
    // differently.
    std::string own = dir.write("own.lmf", coff), copy = dir.write("copy.lmf", coff);
    uint32_t i, k;
    ASSERT_EQ(lmfCacheOpen(own.c_str(), 0, &i, &k), 0);
    ASSERT_EQ(lmfCacheOpen(copy.c_str(), 0, &i, &k), 0);
    // i was overwritten by the second open, so the mark goes to copy.lmf and own.lmf stays
    // unmarked.
    lmfCacheMarkTemp(i);
    ASSERT_EQ(ResetFile(), 0);
    EXPECT_EQ(lmfCacheCount(), 0u);
    EXPECT_FALSE(ReadFileText(own).empty());
    // The file had content before, so empty text here shows that the reset removed it.
    EXPECT_TRUE(ReadFileText(copy).empty());
}

TEST_F(LmfFile, ModuleReadInBothByteOrders) {
    for (bool big : {false, true}) {
        std::string text = std::string(big ? "order big\n" : "") + kTinyModule;
        std::string lm = dir.write(big ? "be.lmf" : "le.lmf", Module(text, false));
        uint32_t index, kind;
        LmfFileHeader h;
        ASSERT_EQ(LmOpenModule(lm.c_str(), 0, &index, &h, &kind), 0);
        EXPECT_EQ(kind, 1u);
        std::vector<std::string> names;
        LmfSymEntry s;
        // Room for two auxiliary entries of 20 bytes.
        uint8_t aux[40];
        std::string name;
        // Auxiliary entries take up symbol indexes too. After an entry at index 0 with one
        // auxiliary entry the next symbol is at 2; a step of 1 would read auxiliary bytes as a
        // symbol.
        for (uint32_t i = 0; i < h.symCount; i += 1 + s.auxCount) {
            ASSERT_EQ(LmReadSymbol(index, i, &s, aux, &name), 0);
            // The name is stored before LmFileName reuses the same string for the file's name.
            names.push_back(name);
            if (s.sclass == LMF_C_FILE) {
                ASSERT_EQ(LmFileName(index, aux, &name), 0);
                EXPECT_EQ(name, "a_long_file_name.c"); // from the string table
            }
            // With the underscore the generator puts in front, this name has 9 characters, one
            // more than the 8-byte name field holds.
            if (name == "_eight_ch") {
                EXPECT_EQ(s.value, 0xF002u);
            }
        }
        EXPECT_NE(std::find(names.begin(), names.end(), "_long_variable_name"), names.end());
        EXPECT_NE(std::find(names.begin(), names.end(), "_eightch"), names.end()); // 8, no NUL
        // Valid indexes end at symCount - 1, so the count itself is refused.
        EXPECT_EQ(LmReadSymbol(index, h.symCount, &s, aux, &name), 0xB019);
    }
}

// A cached module whose file has gone cannot be made current; the module
// that was current before is read again from its own file.
TEST_F(LmfFile, FailedSwitchLeavesNoHalfOpenModule) {
    auto coff = Module(kTinyModule, false);
    std::string a = dir.write("a.lmf", coff), b = dir.write("b.lmf", coff);
    uint32_t ia, ib, kind;
    LmfFileHeader h;
    ASSERT_EQ(LmOpenModule(a.c_str(), 0, &ia, &h, &kind), 0);
    // Opening b makes it the current module, so reading from a afterwards needs a switch back to
    // a's file.
    ASSERT_EQ(LmOpenModule(b.c_str(), 0, &ib, &h, &kind), 0);
    ASSERT_EQ(unlink(a.c_str()), 0);
    LmfSymEntry s;
    uint8_t aux[40];
    std::string name;
    // The switch has to open a by its path again, which fails now that the file is gone.
    EXPECT_EQ(LmReadSymbol(ia, 0, &s, aux, &name), 0xB016);
    EXPECT_EQ(LmReadSymbol(ib, 0, &s, aux, &name), 0);
    // Entry 0 is the .file entry, so its class shows that b's own data was read after the failed
    // switch.
    EXPECT_EQ(s.sclass, LMF_C_FILE);
}

// Every shorter file is refused with its code, never read past its end.
TEST_F(LmfFile, TruncatedModuleRefusedAtEveryLength) {
    auto m = Module(ReadFileText(MVX_PROGRAM_SRC_AT("/demo0103.txt")), false);
    ASSERT_GT(m.size(), 500u);
    const std::string p = dir.write("t.lmf", m);
    // Starts at one byte less than the whole module and ends at the empty file. Lengths only go
    // down, so the same file can be cut further in each pass.
    for (size_t len = m.size(); len-- > 0;) {
        ASSERT_EQ(truncate(p.c_str(), off_t(len)), 0);
        uint32_t index, kind;
        LmfFileHeader h;
        ErrCode rc = LmOpenModule(p.c_str(), 0, &index, &h, &kind);
        // Which of the two codes comes depends on where the cut falls; success or another code is
        // a failure.
        EXPECT_TRUE(rc == 0xB015 || rc == 0xB019) << "length " << len << " rc " << std::hex << rc;
        // A refused open must leave no cache entry, or the next pass would find one for the same
        // path.
        EXPECT_EQ(lmfCacheCount(), 0u);
    }
    // The whole module under the path refused so often must open again, which shows that no
    // refusal is remembered.
    dir.write("t.lmf", m);
    uint32_t index, kind;
    LmfFileHeader h;
    EXPECT_EQ(LmOpenModule(p.c_str(), 0, &index, &h, &kind), 0);
}

TEST_F(LmfFile, CorruptedCountsAndIndexesRefused) {
    const auto m = Module(ReadFileText(MVX_PROGRAM_SRC_AT("/demo0103.txt")), false);
    LmfFileHeader h;
    lmfGet(m.data(), false, &h);
    // The first entry after .file and its aux: the first symbol entries.
    auto symAt = [&](uint32_t i) { return size_t(h.symOffset + 20 * i); };
    // Find a function entry and an entry with a long name.
    size_t func = 0, longName = 0;
    // Notes the file offsets of the first function entry and the first entry with a long name.
    // Offset 0 can stand for "not found" because the file header lies there.
    for (uint32_t i = 0; i < h.symCount;) {
        LmfSymEntry s;
        lmfGet(&m[symAt(i)], false, &s);
        if ((s.derived & 3) == LMF_DT_FUNC && !func) func = symAt(i);
        // Four zero bytes at the start of the name field mean that the name is in the string
        // table, at the offset held in bytes 4 to 7.
        if (lmfGet32(&m[symAt(i)], false) == 0 && !longName) longName = symAt(i);
        i += 1 + s.auxCount;
    }
    ASSERT_TRUE(func && longName);
    // A patch of width bytes at a file offset. The first section header starts at 40, after a
    // 20-byte file header and a 20-byte optional header, and func + 20 is the function's first
    // auxiliary entry. The raw offset case points inside the file but leaves only two bytes there,
    // so checking the start alone would not catch it.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    } cases[] = {
        {"section count", 2, 0xFFFF, 2},
        {"symbol offset", 8, 0xFFFFFF00, 4},
        {"symbol count", 12, 0x10000000, 4},
        {"info offset", 36, 0x7FFFFFF0, 4},
        {"block offset", 40 + 24, 0xFFFFFFF0, 4},
        {"raw offset", 40 + 28, uint32_t(m.size() - 2), 4},
        {"block count", 40 + 40, 0xFFFF, 2},
        {"string offset", longName + 4, 0x00FFFFFF, 4},
        {"aux count", func + 17, 0xFF, 1},
        {"line pointer", func + 20 + 8, 0xFFFFFFF8, 4},
        {"end index", func + 20 + 12, 0x00FFFFFF, 4},
        {"tag index", func + 20, 0x00FFFFFF, 4},
    };
    for (auto& c : cases) {
        // A fresh copy per case, so that a refusal can come only from the one field changed.
        auto bad = m;
        if (c.width == 1) bad[c.at] = uint8_t(c.value);
        if (c.width == 2) lmfPut16(&bad[c.at], false, uint16_t(c.value));
        if (c.width == 4) lmfPut32(&bad[c.at], false, c.value);
        std::string p = dir.write(std::string("c_") + c.what, bad);
        uint32_t index, kind;
        LmfFileHeader got;
        ErrCode rc = LmOpenModule(p.c_str(), 0, &index, &got, &kind);
        EXPECT_TRUE(rc == 0xB019 || rc == 0xB015) << c.what << " " << std::hex << rc;
    }
}

TEST_F(LmfFile, StreamRecordsThroughTheReader) {
    auto m = Module(kTinyModule, true);
    std::string p = dir.write("s.lnk", m);
    uint32_t index, kind;
    LmfFileHeader h;
    ASSERT_EQ(LmOpenModule(p.c_str(), 0, &index, &h, &kind), 0);
    EXPECT_EQ(kind, 2u);
    LmfRecord rec;
    uint32_t off = 0;
    int records = 0;
    // Records lie end to end without gaps, so adding up the lengths must land exactly on the
    // module's size.
    while (off < m.size()) {
        ASSERT_EQ(LmReadRecord(index, off, &rec), 0) << off;
        EXPECT_EQ(rec.offset, off);
        ++records;
        off += rec.length;
    }
    EXPECT_EQ(off, m.size());
    EXPECT_EQ(rec.tag, LMF_R_EOF);
    // An offset at the end gets a different code from a record that starts inside the file and is
    // cut, which answers -1 below.
    EXPECT_EQ(LmReadRecord(index, off, &rec), 0xB019);
    // A cut-short stream: the last whole record reads, the cut one does not.
    std::string cut = dir.write("cut.lnk", std::vector<uint8_t>(m.begin(), m.end() - 3));
    // The cut stream still opens; the damage shows only once the reading reaches it.
    ASSERT_EQ(LmOpenModule(cut.c_str(), 0, &index, &h, &kind), 0);
    int32_t rc = 0;
    for (off = 0; (rc = LmReadRecord(index, off, &rec)) == 0;)
        off += rec.length;
    EXPECT_EQ(rc, -1);
}

TEST_F(LmfFile, WorkFileAndLineRecords) {
    ASSERT_EQ(lmfWorkOpen(), 0);
    // Copied now because the path is needed again after the work file is closed.
    std::string path = lmfWorkPath();
    EXPECT_NE(path.find("/MV"), std::string::npos);
    // One record more than the buffer of 1024 holds, so that the last call forces a write.
    for (uint32_t i = 0; i < 1025; ++i)
        ASSERT_EQ(lmfWriteLine({0x1000 + i, uint16_t(i), uint16_t(i % 3)}), 8);
    // The offset counts buffered records too: 8200 here, while the file itself has only 8192
    // bytes.
    EXPECT_EQ(lmfWorkOffset(), 8u * 1025);
    // 1024 records went out when the 1025th came.
    EXPECT_EQ(ReadFileText(path).size(), 8u * 1024);
    ASSERT_EQ(lmfFlushLines(), 0);
    std::string text = ReadFileText(path);
    ASSERT_EQ(text.size(), 8u * 1025);
    // Skips to record 1024, the one that only the flush wrote: address 0x1400 in bytes 0 to 3,
    // then 1024 and 1 as two 16-bit numbers.
    const auto* b = reinterpret_cast<const uint8_t*>(text.data()) + 8 * 1024;
    EXPECT_EQ(lmfGet32(b, false), 0x1000u + 1024);
    EXPECT_EQ(lmfGet16(b + 4, false), 1024);
    EXPECT_EQ(lmfGet16(b + 6, false), 1024 % 3);
    EXPECT_EQ(lmfWorkClose(), 0);
    // Closing also removes the file, and closing again is harmless.
    EXPECT_TRUE(ReadFileText(path).empty());
    EXPECT_EQ(lmfWorkClose(), 0);
}

TEST_F(LmfFile, SortDuplicatesBlocksAndPseudoRegisters) {
    // A fixed seed gives the same addresses in every run.
    std::mt19937 rng(7);
    // own keeps the entries alive and in their first order; only the pointers in list are moved by
    // the sort.
    std::vector<std::unique_ptr<SymAddrEntry>> own;
    std::vector<SymAddrEntry*> list;
    for (int i = 0; i < 2000; ++i) {
        own.push_back(std::make_unique<SymAddrEntry>());
        own.back()->addr = rng() % 50; // long runs of equal addresses
        list.push_back(own.back().get());
    }
    // Both bounds are inclusive, so the last argument is 1999 for 2000 entries.
    lmfSortAddrs(list.data(), 0, int32_t(list.size()) - 1);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](auto* a, auto* b) { return a->addr < b->addr; }));
    // All of one address (the worst case of a plain partition): the
    // module's order is kept.
    std::vector<SymAddrEntry*> inOrder;
    for (auto& e : own) {
        e->addr = 0x100;
        inOrder.push_back(e.get());
    }
    list = inOrder;
    lmfSortAddrs(list.data(), 0, int32_t(list.size()) - 1);
    // Compares pointers, not addresses, so two equal entries that changed places would be noticed.
    EXPECT_EQ(list, inOrder);

    ASSERT_EQ(lmfDupCreate(), 0);
    SymAddrEntry a{}, b{}, c{};
    // The same name three times, a and b at one address and c two further on: a duplicate needs
    // both name and address to match, so only b is refused.
    a.name = b.name = c.name = "loop";
    a.addr = b.addr = 0x100;
    c.addr = 0x102;
    EXPECT_TRUE(lmfDupEnter(&a));
    EXPECT_FALSE(lmfDupEnter(&b));
    // The index writes to the entry it was given: a began zeroed and is a label once b has been
    // refused. Entries must therefore outlive their use in the index.
    EXPECT_EQ(a.sclass, LMF_C_LABEL);
    EXPECT_TRUE(lmfDupEnter(&c));
    lmfDupRelease();

    lmfBlockReset();
    uint32_t v;
    // An empty stack and a full one give the same code.
    EXPECT_EQ(lmfBlockPop(&v), 0xB005);
    for (uint32_t i = 0; i < 19; ++i)
        ASSERT_EQ(lmfBlockPush(i), 0);
    // The stack holds 19 values, here 0 to 18. The refused push must not disturb the top, so the
    // next pop gives 18.
    EXPECT_EQ(lmfBlockPush(19), 0xB005);
    ASSERT_EQ(lmfBlockPop(&v), 0);
    EXPECT_EQ(v, 18u);

    // The device data is loaded before the table is built and dropped only after the table is
    // released.
    ASSERT_EQ(DevInitData(MVX_DEVICE_AT("/df0103.zjq")), 0);
    ASSERT_EQ(lmfPseudoBuild(), 0);
    const LmfPseudoReg* t = lmfPseudoTable();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t[0].id, 0);
    uint32_t addr = 0;
    // Until a symbol sets it, a register in the table answers successfully with address 0.
    ASSERT_EQ(lmfPseudoAddr(t[0].id, &addr), 0);
    EXPECT_EQ(addr, 0u);
    // Only the first 8 characters are compared.
    lmfPseudoSet((std::string(t[0].name).substr(0, 8) + "zz").c_str(), 0xFED4);
    ASSERT_EQ(lmfPseudoAddr(t[0].id, &addr), 0);
    EXPECT_EQ(addr, 0xFED4u);
    // An id that is not in the table answers -1, unlike a known register without an address.
    EXPECT_EQ(lmfPseudoAddr(0x7777, &addr), -1);
    lmfPseudoRelease();
    DevResetData();
}

} // namespace
