// Functions, variables, scopes and types read on demand from modules of
// both kinds.
#include "lmf_file.h"
#include "sym_detail.h"
#include "sym_walk.h"
#include "kernel_test_util.h"
#include "test_symtab_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Arguments, nested blocks with statics, a struct pointing to itself,
// arrays of two and five dimensions, a file-level variable.
const char* kDetail = R"(
chip 3100
section .text 0x1000 code size=0x100
  bytes 00 00 00 00
section .data 0xF000 data size=0x100
  bytes 00 00
file d.c
struct node 4
  member next *struct:node 0
  member v int 2
end
union either 2
  member w uint 0
  member c char 0
end
var fvar int 0xF050 static
func main int 0x1000 0x40 base=10 close=30 frame=6
  arg a int 2
  arg b char 4 reg
  local i int -2
  local s int -4 static=0xF010
  block 0x1010 0x1020
    local k int -6
    local st int -8 static=0xF012
    block 0x1014 0x1018
      local q long -10
      local z int -12 static=0xF014
    endblock
  endblock
  line 11 0x1000
  line 12 0x1010
end
func small int 0x1040 0x10 base=40 close=45
  arg x char 2
  arg y int 4
  arg w char 6
  line 41 0x1040
end
var head *struct:node 0xF000
var list struct:node 0xF004
var any union:either 0xF008
var grid [2][3]int 0xF020
var five [2][2][2][2][2]char 0xF040
)";

// Checks that functions, variables and types are read correctly when asked for, mostly from one
// description built both as COFF and as a record stream. Load writes the module, registers it and
// loads it under the number it was given; the SymRead calls then work on the program record and
// add what they find to its lists. The two kinds differ in names, codes and scope ends, so their
// expected values are not interchangeable. Later tests damage a module by hand, to show that a
// looping type or an entry without its auxiliary data is handled.
class SymDetail : public SymTablesTest {
  protected:
    // Loads a module as program 1; null on failure.
    SymProgRec* Load(const std::vector<uint8_t>& m, const char* name) {
        const std::string path = dir.write(name, m);
        uint32_t n = 0;
        EXPECT_EQ(registerModule(path, &n), 0);
        EXPECT_EQ(SymLoadLd(n, path.c_str(), 0), 0u);
        SymProgRec* p = nullptr;
        return SymGetProg(n, &p) == 0 ? p : nullptr;
    }
};

// An expected local: first and last are both inside its scope, and 0 to 0xFFFFFFFF means no limit.
struct Scope {
    const char* name;
    uint32_t first, last;
    uint8_t sclass;
};

TEST_F(SymDetail, CoffFunctionArgumentsLocalsAndScopes) {
    SymProgRec* p = Load(Module(kDetail, false), "d.lmf");
    ASSERT_TRUE(p);
    SymFuncRec* f = nullptr;
    // A null file searches the whole program. In a COFF module the name is given as in the source,
    // without the underscore.
    ASSERT_EQ(SymReadFunction(*p, nullptr, "main", &f), 0u);
    EXPECT_EQ(f->start, 0x1000u);
    EXPECT_EQ(f->bodyStart, 0x1000u);
    // The last address inside the body: 0x1000 + 0x40 - 1.
    EXPECT_EQ(f->bodyEnd, 0x103Fu);
    EXPECT_EQ(f->size, 0x40u);
    EXPECT_EQ(f->frame, 6u);
    EXPECT_EQ(f->sclass, 2u);
    EXPECT_EQ(f->file, symFindFile(*p, "d.c"));
    ASSERT_EQ(f->args.size(), 2u);
    EXPECT_EQ(f->args[0].name, "a");
    // Class 9 is an argument on the stack and 17 one in a register; the stream reader gives the
    // register argument class 4 instead.
    EXPECT_EQ(f->args[0].sclass, 9u);
    EXPECT_EQ(f->args[0].value, 2u);
    EXPECT_EQ(f->args[1].sclass, 17u);
    EXPECT_EQ(f->args[1].size, 1u);
    // The outermost block holds .ef; an inner block ends before its .eb;
    // statics of a block that has a later one are global in scope, those of
    // the last opened block keep its scope.
    const Scope want[] = {{"i", 0x1000, 0x103F, 1}, {"s", 0, 0xFFFFFFFF, 3},
                          {"k", 0x1010, 0x101F, 1}, {"st", 0, 0xFFFFFFFF, 3},
                          {"q", 0x1014, 0x1017, 1}, {"z", 0x1014, 0x1017, 3}};
    // Must stop the test on a difference, since the loop indexes both lists by the same i.
    ASSERT_EQ(f->locals.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const SymLocalEntry& l = f->locals[i];
        EXPECT_EQ(l.var->name, want[i].name);
        EXPECT_EQ(l.first, want[i].first) << want[i].name;
        EXPECT_EQ(l.last, want[i].last) << want[i].name;
        EXPECT_EQ(l.var->sclass, want[i].sclass) << want[i].name;
    }
    // The value of a static is its address, not the frame offset -4 written in the description.
    EXPECT_EQ(f->locals[1].var->value, 0xF010u);
    EXPECT_EQ(f->locals[4].var->size, 4u);
    // Only main was asked for, so only main has a record; small is in the module but has not been
    // read.
    ASSERT_EQ(p->funcs.size(), 1u);
    EXPECT_EQ(SymReadFunction(*p, nullptr, "none", &f), 0xB003u);
    // Block variables: the innermost scope that holds the address.
    SymFuncRec& m = *p->funcs[0];
    SymVarRec* v = nullptr;
    ASSERT_EQ(SymReadBlockVar(*p, m, "k", 0x1012, &v), 0u);
    // Frame offsets are kept in an unsigned field, so -6 is stored as 0xFFFFFFFA.
    EXPECT_EQ(v->value, uint32_t(-6));
    ASSERT_EQ(SymReadBlockVar(*p, m, "q", 0x1015, &v), 0u);
    EXPECT_EQ(v->size, 4u);
    // 0x1019 is past q's last address 0x1017, though still inside the block around it.
    EXPECT_EQ(SymReadBlockVar(*p, m, "q", 0x1019, &v), 0xB005u);
    // 0xFFFFFFFF finds i although its scope ends at 0x103F, so this value works as "any address"
    // and leaves only the name to decide.
    EXPECT_EQ(SymReadBlockVar(*p, m, "i", 0xFFFFFFFF, &v), 0u);
    EXPECT_EQ(SymReadBlockVar(*p, m, "none", 0xFFFFFFFF, &v), 0xB005u);
}

TEST_F(SymDetail, CoffVariablesTagsAndDimensions) {
    SymProgRec* p = Load(Module(kDetail, false), "d.lmf");
    ASSERT_TRUE(p);
    SymVarRec* v = nullptr;
    // A struct pointing to itself: the tag exists before its members.
    ASSERT_EQ(SymReadGlobalVar(*p, "head", &v), 0u);
    EXPECT_EQ(v->value, 0xF000u);
    // The size of the pointer, not the 4 bytes of the struct it points to.
    EXPECT_EQ(v->size, 2u);
    ASSERT_TRUE(v->tag);
    EXPECT_EQ(v->tag->name, "node");
    EXPECT_EQ(v->tag->kind, 10u);
    ASSERT_EQ(v->tag->members.size(), 2u);
    // The member refers to the very same record, which is what keeps a self-reference from being
    // read without end.
    EXPECT_EQ(v->tag->members[0]->tag, v->tag);
    EXPECT_EQ(v->tag->members[1]->value, 2u);
    // Kept to show that the next variable of this struct shares the record instead of getting a
    // second one.
    SymTagRec* node = v->tag;
    ASSERT_EQ(SymReadGlobalVar(*p, "list", &v), 0u);
    EXPECT_EQ(v->tag, node);
    EXPECT_EQ(v->size, 4u);
    ASSERT_EQ(SymReadGlobalVar(*p, "grid", &v), 0u);
    EXPECT_EQ(v->dimCount, 2u);
    EXPECT_EQ(v->dims[0], 2u);
    EXPECT_EQ(v->dims[1], 3u);
    // 2 * 3 elements of 2 bytes.
    EXPECT_EQ(v->size, 12u);
    // Five dimensions: refused, nothing appended.
    const size_t vars = p->vars.size();
    EXPECT_EQ(SymReadGlobalVar(*p, "five", &v), 0xB026u);
    EXPECT_EQ(p->vars.size(), vars);
    EXPECT_EQ(SymReadGlobalVar(*p, "fvar", &v), 0xB005u); // a static is no global
    SymFileRec* d = symFindFile(*p, "d.c");
    ASSERT_TRUE(d);
    ASSERT_EQ(SymReadFileVar(*p, *d, "fvar", &v), 0u);
    EXPECT_EQ(v->value, 0xF050u);
    // A variable read through its file goes into that file's own list.
    EXPECT_EQ(d->vars.size(), 1u);
    // The separation works both ways: a global is not found as a variable of the file.
    EXPECT_EQ(SymReadFileVar(*p, *d, "head", &v), 0xB005u);
}

TEST_F(SymDetail, StreamFunctionFrameAndLocals) {
    SymProgRec* p = Load(Module(kDetail, true), "d.lnk");
    ASSERT_TRUE(p);
    SymFuncRec* f = nullptr;
    // Arguments of sizes 1, 2 and 1: 1, then 2 (aligned) and 4, then 5,
    // rounded up to 6.
    ASSERT_EQ(SymReadFunction(*p, nullptr, "_small", &f), 0u);
    EXPECT_EQ(f->frame, 6u);
    EXPECT_EQ(f->convention, 8u);
    ASSERT_EQ(f->args.size(), 3u);
    // Names from a stream keep their underscore.
    EXPECT_EQ(f->args[1].name, "_y");
    EXPECT_EQ(f->args[1].sclass, 9u);
    EXPECT_EQ(f->start, 0x1040u);
    EXPECT_EQ(f->size, 0x10u);
    ASSERT_EQ(SymReadFunction(*p, nullptr, "_main", &f), 0u);
    ASSERT_EQ(f->args.size(), 2u);
    EXPECT_EQ(f->args[1].sclass, 4u); // a register argument
    // The 'P' record's locals, all of the outermost block: 2 + 1 args, i
    // aligned to 4 + 2, s + 2 = 8; blocks of 4 and 6 bytes.
    ASSERT_EQ(f->locals.size(), 2u);
    // 8 bytes so far, 4 for the block of k and st, and 6 for the inner one, where q takes 4 and z
    // takes 2: 18 in all.
    EXPECT_EQ(f->frame, 18u);
    EXPECT_EQ(f->locals[0].first, 0x1000u);
    // One more than for COFF: here the end is start plus size, 0x1000 + 0x40.
    EXPECT_EQ(f->locals[0].last, 0x1040u);
    EXPECT_EQ(f->locals[1].var->value, 0xF010u);
    SymVarRec* v = nullptr;
    // A local is also found without its underscore, unlike a function, whose name must be exact.
    // The result is the function's own record, not a copy.
    EXPECT_EQ(SymReadBlockVar(*p, *f, "i", 0x1010, &v), 0u);
    EXPECT_EQ(v, f->locals[0].var.get());
    // In a stream a failed block lookup answers -1, where COFF gives 0xB005.
    EXPECT_EQ(SymReadBlockVar(*p, *f, "_i", 0x2000, &v), uint32_t(-1));
    EXPECT_EQ(SymReadFunction(*p, nullptr, "main", &f), 0xB003u); // names are exact
    // With a file given, a function that is not found answers -1 instead of 0xB003.
    EXPECT_EQ(SymReadFunction(*p, symFindFile(*p, "d.c"), "_none", &f), uint32_t(-1));
}

TEST_F(SymDetail, StreamTypesAndTags) {
    SymProgRec* p = Load(Module(kDetail, true), "d.lnk");
    ASSERT_TRUE(p);
    SymVarRec* v = nullptr;
    ASSERT_EQ(SymReadGlobalVar(*p, "_head", &v), 0u);
    // From bit 16 on, the type holds two-bit fields for pointer and array steps, where 1 is a
    // pointer and 3 an array. The low six bits hold the basic type, 8 for this struct.
    EXPECT_EQ((v->type >> 16) & 3, 1u);
    EXPECT_EQ(v->type & 0x3F, 8u);
    EXPECT_EQ(v->size, 2u);
    ASSERT_TRUE(v->tag);
    EXPECT_EQ(v->tag->name, "node");
    ASSERT_EQ(v->tag->members.size(), 2u);
    EXPECT_EQ(v->tag->members[0]->name, "_next");
    EXPECT_EQ(v->tag->members[0]->tag, v->tag);
    EXPECT_EQ(v->tag->members[1]->value, 2u);
    // Class 8 marks a member of a struct, and 11 below a member of a union.
    EXPECT_EQ(v->tag->members[1]->sclass, 8u);
    // A union's members all lie at offset 0.
    ASSERT_EQ(SymReadGlobalVar(*p, "_any", &v), 0u);
    ASSERT_TRUE(v->tag);
    EXPECT_EQ(v->tag->kind, 12u);
    for (auto& m : v->tag->members) {
        EXPECT_EQ(m->value, 0u) << m->name;
        EXPECT_EQ(m->sclass, 11u);
    }
    ASSERT_EQ(SymReadGlobalVar(*p, "_grid", &v), 0u);
    EXPECT_EQ(v->size, 12u);
    EXPECT_EQ(v->dimCount, 2u);
    EXPECT_EQ(v->dims[1], 3u);
    EXPECT_EQ((v->type >> 16) & 0xF, 0xFu); // two array fields
    EXPECT_EQ(SymReadGlobalVar(*p, "_fvar", &v), 0xB005u);
    SymFileRec* d = symFindFile(*p, "d.c");
    ASSERT_TRUE(d);
    EXPECT_EQ(SymReadFileVar(*p, *d, "_fvar", &v), 0u);
}

// Every pointer record of the stream made to point to itself.
std::vector<uint8_t> LoopedStream() {
    // A type record has its own number in bytes 1 and 2, its kind in byte 3 and, for a pointer,
    // the number of the target type in bytes 4 and 5. Copying the first number over the second
    // makes the type point to itself without changing any length.
    auto m = Module(kDetail, true);
    bool patched = false;
    for (size_t at = 0; at + 1 < m.size();) {
        const size_t len = lmfRecordLength(&m[at], m.size() - at);
        if (!len) break;
        if (m[at] == LMF_R_TYPE && m[at + 3] == LMF_J_PTR) {
            m[at + 4] = m[at + 1];
            m[at + 5] = m[at + 2];
            patched = true;
        }
        at += len;
    }
    // An empty result tells the caller that no pointer record was found, so the test cannot pass
    // on an unchanged stream.
    return patched ? m : std::vector<uint8_t>{};
}

TEST_F(SymDetail, TypeChainThatLoopsAnswersMinusOne) {
    const auto m = LoopedStream();
    ASSERT_FALSE(m.empty());
    const std::string path = dir.write("loop.lnk", m);
    uint32_t index = 0, kind = 0;
    LmfFileHeader h;
    // The loop does not stop the module from opening; it shows only when the type is followed.
    ASSERT_EQ(LmOpenModule(path.c_str(), 0, &index, &h, &kind), 0);
    LmfRecord r;
    int16_t looped = 0;
    // Looks for the first pointer type; looped stays 0 if there is none.
    for (uint32_t off = 0; LmReadRecord(index, off, &r) == 0 && r.tag != LMF_R_EOF; off += r.length)
        if (r.tag == LMF_R_TYPE && r.typeKind == LMF_J_PTR) {
            looped = r.type;
            break;
        }
    ASSERT_NE(looped, 0);
    uint32_t type = 0, size = 0;
    uint16_t dims[4] = {};
    EXPECT_EQ(symResolveType(index, looped, &type, &size, dims), -1);
    // A public of that type ends the load with the code.
    uint8_t info[48] = {};
    uint32_t n = 0;
    // Registered directly, because Load expects the loading to succeed and here it must fail.
    ASSERT_EQ(fioRegister(path.c_str(), 0, {}, info, &n), 0);
    EXPECT_EQ(SymLoadLd(n, path.c_str(), 0), uint32_t(-1));
    // After the failed load the program does not count as loaded, although it is still registered.
    EXPECT_EQ(SymChkProg(n), 0xB001u);
}

TEST_F(SymDetail, FileOfTypeZeroHidesItsEntries) {
    SymProgRec* p = Load(Module(R"(
chip 3100
section .text 0x1000 code
  bytes 00 00 00 00
file hidden.c kind=0
func gone int 0x1000 2 base=1 close=2
  line 1 0x1000
end
file seen.c
func kept int 0x1002 2 base=1 close=2
  line 1 0x1002
end
)",
                                false),
                         "z.lmf");
    ASSERT_TRUE(p);
    EXPECT_EQ(symFindFile(*p, "hidden.c"), nullptr);
    // Only the function of the second file is listed; _gone has no address entry either.
    ASSERT_EQ(p->addrs.size(), 1u);
    EXPECT_EQ(p->addrs[0]->name, "_kept");
    EXPECT_EQ(SymReadFunction(*p, nullptr, "gone"), 0xB003u);
    EXPECT_EQ(SymReadFunction(*p, nullptr, "kept"), 0u);
}

} // namespace

namespace {
TEST_F(SymDetail, EntriesWithoutTheirAuxiliaryEntryBecomeLabels) {
    auto m = Module("chip 3100\nsection .d 0xF000 data\n  bytes 00 00 00 00\nfile a.c\n"
                    "var arr [2]int 0xF000\n",
                    false);
    LmfFileHeader h;
    lmfGet(m.data(), false, &h);
    // The global is the last entry; its auxiliary slot becomes an entry of
    // a class the walk passes over.
    uint8_t* e = &m[h.symOffset + 20 * size_t(h.symCount - 2)];
    LmfSymEntry s;
    lmfGet(e, false, &s);
    // The patch below is right only if exactly one auxiliary entry follows.
    ASSERT_EQ(s.auxCount, 1u);
    // With a count of 0 the next slot is read as a symbol of its own, so it needs a harmless
    // entry. The symbol count and all offsets stay as they were.
    s.auxCount = 0;
    lmfPut(e, false, s);
    LmfSymEntry pad{};
    memcpy(pad.name, "pad", 3);
    pad.sclass = 105;
    lmfPut(e + 20, false, pad);
    SymProgRec* p = Load(m, "noaux.lmf");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->addrs.size(), 1u);
    EXPECT_EQ(p->addrs[0]->name, "_arr");
    // 38 is the label class: without its auxiliary entry the array's type cannot be completed, so
    // only name and address remain.
    EXPECT_EQ(p->addrs[0]->sclass, 38u);
    EXPECT_EQ(p->addrs[0]->type, 0u);
    SymVarRec* v = nullptr;
    ASSERT_EQ(SymReadGlobalVar(*p, "arr", &v), 0u);
    // The variable can still be read by name, but its dimension was in the lost entry.
    EXPECT_EQ(v->dimCount, 0u);
}
} // namespace
