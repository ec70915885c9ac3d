// Shared parts of the load-module walks.
#include "sym_walk.h"

#include "cmn_bar.h"
#include "err_codes.h"
#include "fio_table.h"
#include "lmf_file.h"

#include <new>
#include <strings.h>
#include <vector>

// Sets naming0 when the first slot has flag 1, an information record and a zero at info[4]. In
// every other case w keeps the value it had.
void symWalkNaming(SymWalk& w) {
    FioProgEntry* table = nullptr;
    if (fioGetTable(&table) == 0 && (table[0].flags & 1) && table[0].info)
        w.naming0 = table[0].info[4] == 0;
}

ErrCode symAddEntry(SymWalk& w, const LmfSymEntry& s, const std::string& name, uint32_t i,
                    uint8_t cls, bool withFile, bool* added) {
    if (added) *added = false;
    // The test uses the symbol's own value, before valueOffset is added.
    if (s.value >= 0xFF00 && s.value <= 0xFFFF) return 0;
    auto e = std::unique_ptr<SymAddrEntry>(new (std::nothrow) SymAddrEntry{});
    if (!e) return kSymNoMemory;
    // Names are trimmed for untyped symbols alone, and then only with naming0 set.
    e->name = s.type == 0 && w.naming0 ? cmnTrimBar(name) : name;
    e->addr = s.value + w.prog.valueOffset;
    e->file = withFile ? w.file : nullptr;
    e->index = i;
    e->type = s.type | uint32_t(s.derived) << 16;
    e->sclass = cls;
    // The entry is still owned here; moving the pointer into the list afterwards does not change
    // its address.
    if (cls == LMF_C_NULL) lmfDupEnter(e.get());
    w.prog.addrs.push_back(std::move(e));
    if (added) *added = true;
    return 0;
}

std::unique_ptr<SymFileRec> symNewFile(const std::string& full, uint32_t first, uint32_t end,
                                       uint32_t kind) {
    auto f = std::make_unique<SymFileRec>();
    // A full name of src/main.c gives dir "src/" and name "main.c"; without a separator dir stays
    // empty.
    size_t cut = full.find_last_of("\\/");
    f->name = cut == std::string::npos ? full : full.substr(cut + 1);
    if (cut != std::string::npos) f->dir = full.substr(0, cut + 1);
    f->firstEntry = first;
    f->endEntry = end;
    f->kind = kind;
    f->lineStart = lmfWorkOffset();
    return f;
}

// The bucket is chosen by name, so f->name must be final. The returned pointer survives later
// additions because the bucket holds pointers.
SymFileRec* symEnterFile(SymProgRec& p, std::unique_ptr<SymFileRec> f) {
    auto& bucket = p.buckets[symBucket(f->name.c_str())];
    bucket.push_back(std::move(f));
    return bucket.back().get();
}

// Goes through every bucket rather than the one symBucket gives; the first match in bucket order
// wins.
SymFileRec* symFindFile(SymProgRec& p, const std::string& name) {
    for (auto& b : p.buckets)
        for (auto& f : b)
            if (strcasecmp(f->name.c_str(), name.c_str()) == 0) return f.get();
    return nullptr;
}

void symFinishWalk(SymProgRec& p) {
    if (p.addrs.empty()) return;
    std::vector<SymAddrEntry*> list;
    // Reserved in advance so that push_back can't throw while the released entries have no owner.
    list.reserve(p.addrs.size());
    for (auto& e : p.addrs)
        list.push_back(e.release());
    // The upper bound is inclusive; the early return on an empty list keeps it from becoming -1.
    lmfSortAddrs(list.data(), 0, int32_t(list.size()) - 1);
    for (size_t i = 0; i < list.size(); ++i)
        p.addrs[i].reset(list[i]);
}

ErrCode symPutLine(uint32_t addr, uint16_t line, uint16_t kind) {
    return lmfWriteLine(SymLineRec{addr, line, kind}) < 0 ? kSymWrite : 0;
}
