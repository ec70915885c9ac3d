// Device database: the sample databases, the file choice, refusals and
// damaged files.
#include "test_dev_util.h"

namespace {

using DevDb = DevFiles;

// Finds a register by its exact name. A miss is recorded as a failure and the first record
// returned, so the calling test can go on without a null check.
const DBRegRec* Reg(const DBRegHead* h, const char* name) {
    for (uint32_t i = 0; i < h->count; ++i)
        if (!std::strcmp(h->recs[i].name, name)) return &h->recs[i];
    ADD_FAILURE() << name;
    return h->recs;
}

TEST_F(DevDb, SampleDatabaseLoads) {
    ASSERT_EQ(DBinit(SampleDb("b0xxx.zjq").c_str()), 0);
    // A loaded database is not replaced: a second DBinit is refused until DBResetData has run.
    EXPECT_EQ(DBinit(SampleDb("b0xxx.zjq").c_str()), 0x5306);
    uint16_t n = 0;
    void* p = nullptr;
    ASSERT_EQ(DBGetData(2, &n, &p), 0);
    EXPECT_EQ(n, 1);
    auto* h = static_cast<DBRegHead*>(p);
    ASSERT_EQ(h->count, 35u);
    const DBRegRec* psw = Reg(h, "psw");
    EXPECT_EQ(psw->number, 514);
    EXPECT_EQ(psw->parent, 0xFFFF);
    EXPECT_EQ(psw->width, 8u);
    EXPECT_EQ(psw->kinds, 0x02u);
    ASSERT_EQ(psw->bitCount, 2);
    // bits is a flat array with two values per entry, so a bitCount of 2 covers bits[0] to
    // bits[3].
    EXPECT_EQ(psw->bits[0], 0x0080);
    EXPECT_EQ(psw->bits[3], 0x0000);
    EXPECT_EQ(psw->bits[2], 0x0028);
    const DBRegRec* rbs = Reg(h, "rbs");
    // The parent is given by register number, here that of psw, not by position in the table.
    EXPECT_EQ(rbs->parent, 514);
    // The mask 0x28 is binary 101000; its lowest set bit is bit 3, which is the shift.
    EXPECT_EQ(rbs->fieldMask, 0x28u);
    EXPECT_EQ(rbs->fieldShift, 3);
    EXPECT_EQ(rbs->kinds, 0x108u);
    EXPECT_EQ(Reg(h, "r0")->bits, nullptr) << "no bit entries";
    struct Case {
        uint8_t kind;
        uint16_t count;
    } cases[] = {{1, 2}, {4, 2}, {8, 2}};
    for (const Case& c : cases) {
        ASSERT_EQ(DBGetData(c.kind, &n, &p), 0);
        EXPECT_EQ(n, c.count);
    }
    DBGetData(1, &n, &p);
    EXPECT_EQ(static_cast<DBMsRec*>(p)[1].v1, 0xFEFFu);
    EXPECT_EQ(static_cast<DBMsRec*>(p)[1].v2, 1);
    DBGetData(8, &n, &p);
    EXPECT_EQ(static_cast<uint32_t*>(p)[1], 0xFE00u);
    // A kind without data gives a code and also clears both outputs, so old values cannot be
    // mistaken for data.
    EXPECT_EQ(DBGetData(3, &n, &p), 0x5300);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DBResetData(), 0);
    ASSERT_EQ(DBinit(SampleDb("b0rxxx.zjq").c_str()), 0) << "loads again after the reset";
    DBGetData(2, &n, &p);
    EXPECT_EQ(static_cast<DBRegHead*>(p)->count, 20u);
}

TEST_F(DevDb, FileChoice) {
    // Several device numbers can share one database file.
    EXPECT_STREQ(dbFileName(0x71EA), dbFileName(0x70FC));
    EXPECT_STREQ(dbFileName(0x8C4D), "b0xxx.zjq");
    EXPECT_STREQ(dbFileName(0x996F), "b0rxxx.zjq");
    EXPECT_STREQ(dbFileName(0x1234), "");
    char path[600];
    ASSERT_EQ(dbPathFor(0x8C4D, path, sizeof path), 0);
    std::string p = path;
    // The last 17 characters are the fixed part; what precedes them depends on where the program
    // lies.
    EXPECT_EQ(p.substr(p.size() - 17), "/../LIB/b0xxx.zjq");
    // Ten bytes cannot hold the path, and the call refuses instead of cutting it.
    EXPECT_EQ(dbPathFor(0x8C4D, path, 10), 0x5308);
    // The built tree: the databases lie in LIB beside the kernel library's folder.
    EXPECT_EQ(access(MVX_DB_AT("/b0xxx.zjq"), R_OK), 0);
    // A device file whose group has no database file: the open fails.
    Bytes dev = Gen(MiniDevice());
    Put16(dev, 48, 0x1234);
    EXPECT_EQ(dbLoadForDevice(Write(dev).c_str()), 0x5308);
    // A missing device file keeps its own code, 0x5008, apart from the 0x5308 of a missing
    // database.
    EXPECT_EQ(dbLoadForDevice((dir + "/none.zjq").c_str()), 0x5008);
}

TEST_F(DevDb, Refusals) {
    Bytes good = ReadBytes(SampleDb("b0xxx.zjq"));
    size_t rg = Get32(good, DirEntry(good, "RG") + 4);
    size_t ms = DirEntry(good, "MS");
    // The offsets follow the file layout: the directory starts at 80, an entry has its count at +2
    // and its section offset at +4. The RG section has a 24-byte head and 60-byte records with the
    // bit table offset at +56, so rg + 24 + 60 * 25 + 56 is that field in record 25.
    const FilePatch cases[] = {
        {"first byte", 0, 1, 0x1A, 0x5305},
        {"format 0x0102", 38, 2, 0x0102, 0x5007},
        {"format 0x0201", 38, 2, 0x0201, 0x5007},
        {"short header", 60, 0, 0, 0x5005},
        {"short directory", 80 + 12 + 6, 0, 0, 0x5305},
        {"directory count", 76, 2, 0xFFFF, 0x5305},
        {"RG past the end", 80 + 4, 4, 0xFFFFFFF0, 0x5303},
        {"short RG head", rg + 10, 0, 0, 0x5305},
        {"register count", rg, 4, 0x10000000, 0x5005},
        {"bit entries past the end", rg + 24 + 60 * 25 + 56, 4, 0xFFFFFF00, 0x5005},
        {"MS count", ms + 2, 2, 0xFFFF, 0x5305},
    };
    for (const FilePatch& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DBinit(Write(Patched(good, c), PatchedLength(c)).c_str()), c.code);
        uint16_t n = 9;
        void* p = nullptr;
        // Register data can be asked for even after a failed load; the head is then there with a
        // count of 0.
        DBGetData(2, &n, &p);
        EXPECT_EQ(static_cast<DBRegHead*>(p)->count, 0u) << "nothing stays loaded";
    }
    EXPECT_EQ(DBinit(nullptr), 0x5308);
    EXPECT_EQ(DBinit((dir + "/none").c_str()), 0x5308);
}

TEST_F(DevDb, RegisterCountComesFromTheHead) {
    Bytes b = Gen("database\nreg a 1 - 8 1\nreg b 2 - 8 1\nreg c 3 - 16 1 bits=1:2\n");
    // The directory entry now claims 7 registers while the section head still says 3, and the head
    // must win.
    Put16(b, DirEntry(b, "RG") + 2, 7);
    ASSERT_EQ(DBinit(Write(b).c_str()), 0);
    uint16_t n;
    void* p;
    DBGetData(2, &n, &p);
    auto* h = static_cast<DBRegHead*>(p);
    ASSERT_EQ(h->count, 3u);
    EXPECT_STREQ(h->recs[2].name, "c");
    EXPECT_EQ(h->recs[2].width, 16u);
    EXPECT_EQ(h->recs[2].bits[1], 2);
}

TEST_F(DevDb, RegistersSharingBitEntriesShareOneCopy) {
    // The table of a holds the 16-bit values 1, 2, 3, 4. Moving b by 4 bytes makes it start at 3,
    // and moving c by 2 bytes makes it read 2, 3.
    Bytes b = Gen("database\nreg a 1 - 16 1 bits=1:2,3:4\nreg b 2 - 8 1 bits=9:9\n"
                  "reg c 3 - 8 1 bits=9:9\n");
    const size_t rg = Get32(b, DirEntry(b, "RG") + 4) + 24;
    const uint32_t table = Get32(b, rg + 56);
    Put32(b, rg + 60 + 56, table + 4);  // b: a's second entry
    Put32(b, rg + 120 + 56, table + 2); // c: from a's first match
    ASSERT_EQ(DBinit(Write(b).c_str()), 0);
    uint16_t n;
    void* p;
    DBGetData(2, &n, &p);
    auto* h = static_cast<DBRegHead*>(p);
    // Equal addresses prove the sharing: 4 bytes in the file are two 16-bit values in memory.
    EXPECT_EQ(Reg(h, "b")->bits, Reg(h, "a")->bits + 2);
    EXPECT_EQ(Reg(h, "c")->bits, Reg(h, "a")->bits + 1);
    EXPECT_EQ(Reg(h, "b")->bits[0], 3);
    EXPECT_EQ(Reg(h, "c")->bits[1], 3);
}

TEST_F(DevDb, DamagedFilesAreRefused) {
    for (const char* db : {"b0xxx.zjq", "b0rxxx.zjq"}) {
        Bytes b = ReadBytes(SampleDb(db));
        std::string path = dir + "/cut.zjq";
        // Stops short of the full length, so each pass is a true cut and has to be refused.
        for (size_t len = 0; len < b.size(); ++len) {
            Rewrite(path, b, len);
            EXPECT_NE(DBinit(path.c_str()), 0) << db << " length " << len;
            // If a cut file did load, the next DBinit would fail merely because data is loaded,
            // and that would hide the error.
            DBResetData();
        }
        for (size_t i = 0; i < b.size(); i += 7) {
            Bytes bad = b;
            bad[i] ^= 0xA5;
            // The result is ignored, since a changed byte may lie in data that still loads; what
            // counts is that reading and releasing get through.
            DBinit(Write(bad).c_str());
            DBResetData();
        }
    }
}

} // namespace
