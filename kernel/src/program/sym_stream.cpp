// The record-stream load-module walk: files, public symbols and the line
// records of 'G' records and function ends.
#include "err_codes.h"
#include "lmf_file.h"
#include "sym_detail.h"
#include "sym_walk.h"

#include <cctype>

// Reads a record-stream module in one pass from the first record to the end record, filling the
// program record as it goes. File records choose the file that later line and symbol records
// belong to; section and data records together keep the running address that each line record is
// given. Only the end record flushes the lines, finishes the walk and hands the program record to
// the table, leaving the caller's pointer empty. Any other way out is an error, and the record
// stays with the caller.
uint32_t symReadStreamModule(std::unique_ptr<SymProgRec>& rec) {
    SymWalk w{*rec, rec->fileIndex};
    const LmfCacheEntry* ce = lmfCacheEntry(rec->fileIndex);
    if (!ce) return kSymOpen;
    uint32_t kindWord = 31;
    uint32_t base = 0, offset = 0; // section base, running data offset
    int32_t depth = -1;            // block depth inside a function
    uint16_t closeLine = 0, lastLine = 0;
    LmfRecord r; // one record decoded after the other into the same storage
    std::string pname;
    // Uses the current file without a test, so it may be called only once a file record has been
    // seen. A line that fails to be written is not counted.
    auto line = [&](uint16_t n) -> ErrCode {
        if (ErrCode rc = symPutLine(base + offset, n, 0)) return rc;
        ++w.file->lineCount;
        return 0;
    };
    for (uint32_t off = 0; off < ce->size; off += r.length) {
        if (LmReadRecord(w.index, off, &r) != 0) return uint32_t(-1);
        ErrCode rc = 0;
        switch (r.tag) {
        case LMF_R_OBJ0:
        case LMF_R_OBJ1:
            kindWord = (r.head[2] >> 4) == 1 ? 63 : 31;
            break;
        case LMF_R_FILE:
            for (auto& ch : r.name)
                ch = char(tolower(uint8_t(ch)));
            w.file = symEnterFile(*rec, symNewFile(r.name, off, UINT32_MAX, kindWord));
            break;
        case LMF_R_SECT:
            if (!w.file) break;
            base = r.value;
            offset = 0;
            // UINT32_MAX marks an end not yet set, so only the first section record after the file
            // record sets it.
            if (w.file->endEntry == UINT32_MAX) w.file->endEntry = off;
            break;
        case LMF_R_DATA:
            // A line record gets the address after the data seen so far: base 0x100 with blocks of
            // 3 and 2 bytes gives 0x105.
            offset += uint32_t(r.data.size());
            break;
        case LMF_R_LINE:
            if (!w.file) break;
            lastLine = r.lineKind == 14 ? r.altLine : r.line;
            if (r.lineKind != 4 && r.lineKind != 6) rc = line(lastLine);
            break;
        case LMF_R_FUNC:
        case LMF_R_FUNCL:
            closeLine = r.closeLine;
            depth = 0;
            break;
        case LMF_R_BLOCK:
        case LMF_R_BLOCKL:
            ++depth;
            break;
        case LMF_R_BLKEND:
            // Inner blocks raise the depth, so only the function's own end arrives at 0: function
            // 0, block 1, block end back to 0, function end. Its closing line is left out when it
            // repeats the last one.
            if (w.file && depth == 0 && closeLine != lastLine) {
                if (!(rc = line(closeLine)) && lmfFlushLines()) rc = kSymWrite;
            }
            if (depth >= 0) --depth;
            break;
        case LMF_R_PUB:
        case LMF_R_PUBL: {
            if (!w.file) break;
            // "?C_EXIT" is let through without a type because symFindAutoStartup looks it up as
            // "_?C_EXIT".
            if (r.scope < 1 || r.scope > 4 || (r.type == 0 && r.name != "?C_EXIT")) break;
            pname.assign(1, '_');
            pname.append(r.name, 0, 31);
            if (r.name.size() > 31) symMarkShortened();
            if (rec->addrs.size() >= 16384) return kSymNoMemory;
            uint32_t type = 0, size = 0;
            uint16_t dims[4] = {};
            if (int32_t e = symResolveType(w.index, r.type, &type, &size, dims)) return uint32_t(e);
            LmfSymEntry s{};
            s.value = r.value;
            s.type = uint16_t(type);
            s.derived = uint16_t(type >> 16);
            bool added = false;
            rc = symAddEntry(w, s, pname, off, r.scope >= 3 ? LMF_C_STAT : LMF_C_EXT, true, &added);
            // When nothing was added, the last entry of the list belongs to another symbol and
            // must not be changed.
            if (!rc && added) {
                SymAddrEntry& e = *rec->addrs.back();
                // Drops the derived-type word in the upper half.
                if (kindWord == 31) e.type &= 0xFFFF;
                e.size = size;
                for (int d = 0; d < 4; ++d)
                    e.dims[d] = dims[d];
            }
            break;
        }
        case LMF_R_EOF:
            if (lmfFlushLines()) return kSymWrite;
            symFinishWalk(*rec);
            symInsertProg(std::move(rec));
            return 0;
        default:
            break;
        }
        if (rc) return rc;
    }
    return uint32_t(-1); // no end record
}
