// The record-stream load-module walk: files, public symbols and the line
// records of 'G' records and function ends.
#include "err_codes.h"
#include "lmf_file.h"
#include "sym_walk.h"

#include <cctype>

namespace {
const uint16_t kPredefined[15] = {LMF_T_NONE,  LMF_T_UCHAR, LMF_T_CHAR,   LMF_T_USHORT,
                                  LMF_T_SHORT, LMF_T_UINT,  LMF_T_INT,    LMF_T_ULONG,
                                  LMF_T_LONG,  LMF_T_FLOAT, LMF_T_DOUBLE, LMF_T_LDOUBLE,
                                  LMF_T_VOID,  LMF_T_NONE,  LMF_T_NONE};

std::string text(LmfCursor& c) {
    size_t len;
    const uint8_t* p = c.str(&len);
    return p ? std::string(reinterpret_cast<const char*>(p), len) : std::string();
}
} // namespace

uint32_t symReadStreamModule(std::unique_ptr<SymProgRec>& rec) {
    SymWalk w{*rec, rec->fileIndex};
    const LmfCacheEntry* ce = lmfCacheEntry(rec->fileIndex);
    if (!ce) return kSymOpen;
    uint32_t kindWord = 31;
    uint32_t base = 0, offset = 0; // section base, running data offset
    int32_t depth = -1;            // block depth inside a function
    uint16_t closeLine = 0, lastLine = 0;
    std::vector<uint8_t> r;
    auto line = [&](uint16_t n) -> ErrCode {
        if (ErrCode rc = symPutLine(base + offset, n, 0)) return rc;
        ++w.file->lineCount;
        return 0;
    };
    for (uint32_t off = 0; off < ce->size;) {
        if (LmReadRecord(w.index, off, &r) != 0) return uint32_t(-1);
        LmfCursor c(r.data() + 1, r.size() - 1);
        ErrCode rc = 0;
        switch (r[0]) {
        case LMF_R_OBJ0:
        case LMF_R_OBJ1:
            kindWord = r.size() > 3 && (r[3] >> 4) == 1 ? 63 : 31;
            break;
        case LMF_R_FILE: {
            c.u16();
            std::string full = text(c);
            for (auto& ch : full)
                ch = char(tolower(uint8_t(ch)));
            w.file = symEnterFile(*rec, symNewFile(full, off, UINT32_MAX, kindWord));
            break;
        }
        case LMF_R_SECT:
            if (!w.file) break;
            c.u8();
            base = c.u32();
            offset = 0;
            if (w.file->endEntry == UINT32_MAX) w.file->endEntry = off;
            break;
        case LMF_R_DATA:
            offset += c.u8();
            break;
        case LMF_R_LINE: {
            if (!w.file) break;
            uint16_t first = c.u16();
            c.u16();
            uint16_t alt = c.u16();
            c.u16();
            uint8_t kind = c.u8();
            lastLine = kind == 14 ? alt : first;
            if (kind != 4 && kind != 6) rc = line(lastLine);
            break;
        }
        case LMF_R_FUNC:
        case LMF_R_FUNCL:
            text(c);
            c.u16();
            c.u16();
            closeLine = c.u16();
            depth = 0;
            break;
        case LMF_R_BLOCK:
        case LMF_R_BLOCKL:
            ++depth;
            break;
        case LMF_R_BLKEND:
            if (w.file && depth == 0 && closeLine != lastLine) {
                if (!(rc = line(closeLine)) && lmfFlushLines()) rc = kSymWrite;
            }
            if (depth >= 0) --depth;
            break;
        case LMF_R_PUB:
        case LMF_R_PUBL: {
            if (!w.file) break;
            uint8_t scope = c.u8();
            c.u16();
            uint32_t value = c.u32();
            std::string pname = text(c);
            int16_t type = int16_t(c.u16());
            if (scope < 1 || scope > 4 || (type == 0 && pname != "?C_EXIT")) break;
            if (pname.size() > 31) {
                pname.resize(31);
                symMarkShortened();
            }
            if (rec->addrs.size() >= 16384) return kSymNoMemory;
            LmfSymEntry s{};
            s.value = value;
            s.type = type >= 0 && type < 15 ? kPredefined[type] : 0;
            bool added = false;
            rc = symAddEntry(w, s, "_" + pname, off, scope >= 3 ? LMF_C_STAT : LMF_C_EXT, true,
                             &added);
            if (!rc && added && kindWord == 31) rec->addrs.back()->type &= 0xFFFF;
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
        off += uint32_t(r.size());
    }
    return uint32_t(-1); // no end record
}
