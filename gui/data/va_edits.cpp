/*
 * Keeps values typed into a variable view as pending edits until they are written to the target or
 * dropped. vaCommitEdit converts the text and files a vaEditRec under the row node's key in the
 * view's pending list, and vaDrawEditedValue finds it by the same key to paint it. vaWriteIn first
 * takes in a cell still open, then vaWriteEdits writes each edit through a record that recordOf
 * rebuilds. The view hears of the first pending edit and of the emptied list by message. g_tooLong
 * carries refused keys from vaWriteEdits to vaWriteIn, so nothing may write edits between the two.
 */
#include "va_edits.h"

#include "va_format.h"

#include "app/frame.h"
#include "msg/msgreport.h"
#include "session/kif.h"
#include "util/fmtval.h"

#include <viewchar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both hlstGetOrAdd and hlstCopy take this as the size of a node's data, so the two must go on
// using the same value.
constexpr uint16_t kEditSize = uint16_t(sizeof(vaEditRec));

// Cuts a text that is too long and always terminates it. SIZE must be at least 1, since size - 1
// would wrap at 0.
void copyCut(char* dst, size_t size, const char* s) {
    const size_t n = std::min(size - 1, std::strlen(s));
    std::memcpy(dst, s, n);
    dst[n] = 0;
}
template <size_t N> void put(char (&dst)[N], const char* s) {
    copyCut(dst, N, s);
}

bool isCharBase(uint32_t type) {
    const uint32_t b = vaBaseType(type);
    return b == VA_T_CHAR || b == VA_T_UCHAR;
}

// The row's own format comes first, then the one the value grid holds in its user word, then the
// default. Without a grid the second step is skipped.
uint16_t shownFormat(const vaValueRec* r, HWND valueGrid) {
    const uint16_t f = r->format ? r->format
                                 : uint16_t(valueGrid ? SendMessageA(valueGrid, VCM_GETUSERLONG, 0, 0) : 0);
    return vaResolvedFormat(f ? f : uint16_t(FMTF_DEFAULT));
}

bool isArrayRow(const vaValueRec* r) {
    return (r->attr & VA_AT_ARRAY) || vaInnerLevel(r->type) == VA_D_ARRAY;
}
// A row with the array attribute counts as an array even when its type says pointer, so the two
// tests never both hold.
bool isPointerRow(const vaValueRec* r) {
    return vaInnerLevel(r->type) == VA_D_POINTER && !(r->attr & VA_AT_ARRAY);
}


// The record a pending edit stands for.
std::unique_ptr<vaValueRec> recordOf(const vaEditRec& e) {
    auto r = std::make_unique<vaValueRec>();
    // Cleared first, so that whatever an edit does not carry, such as a cached value or a kept
    // definition, reads as zero.
    vaClearRecord(r.get());
    r->status = e.status;
    put(r->text, e.rowText);
    r->address = e.address;
    r->type = e.type;
    r->format = e.format;
    r->attr = e.attr;
    r->dims[0] = e.dims0;
    // The kind details share a union in both records, so only the member that the status names may
    // be copied.
    switch (e.status & VA_ST_KIND) {
    case VA_KIND_VAR:
        r->var.sclass = e.var.sclass;
        r->var.size = e.var.size;
        r->var.bitOffset = e.var.bitOffset;
        break;
    case VA_KIND_ADDR:
        r->adr.sizeCode = e.adr.sizeCode;
        r->adr.bit = e.adr.bit;
        r->adr.index = 0; // the address is the element's already
        break;
    case VA_KIND_SFR:
        put(r->sfr.name, e.sfr.name);
        r->sfr.access = e.sfr.access;
        r->sfr.bit = e.sfr.bit;
        break;
    case VA_KIND_REG:
        r->reg.id = e.reg.id;
        r->reg.bitOffset = e.reg.bitOffset;
        r->reg.bitCount = e.reg.bitCount;
        r->reg.sizeCode = e.reg.sizeCode;
        break;
    default:
        break;
    }
    return r;
}

HWND valueGridOf(HWND view, const vaViewData& d) {
    return d.valueGrid > 0 ? GetDlgItem(view, d.valueGrid) : HWND();
}

// The typed text without one leading and one trailing double quote.
std::string unquoted(const char* text) {
    // "abc" in quotes and a text with just one of the quotes both give abc. A lone quote or an
    // empty pair gives an empty string, for which vaWriteEdits writes nothing.
    std::string s = text;
    if (!s.empty() && s.front() == '"') s.erase(0, 1);
    if (!s.empty() && s.back() == '"') s.pop_back();
    return s;
}

} // namespace

// Asked both before an edit is filed and before one is drawn. Pointer rows are decided first and
// pass even when invalid; arrays pass only as character text, and whole structures and unions not
// at all.
int vaCanEditValue(HWND valueGrid, HGLOBAL tree, int32_t row) {
    int32_t level = 0;
    vaLockedRow l(vaRowAt(tree, row, &level));
    if (!l.d) return 0;
    const vaValueRec* r = &l.d->rec;
    if (isPointerRow(r) && !(r->attr & (VA_AT_ADDROF | VA_AT_LABEL | VA_AT_FRAME))) return 1;
    if (r->attr & (VA_AT_ADDROF | VA_AT_LABEL | VA_AT_FRAME)) return 0;
    if (isArrayRow(r)) return shownFormat(r, valueGrid) == FMTF_CHAR && isCharBase(r->type) ? 1 : 0;
    const uint32_t base = vaBaseType(r->type);
    if (vaKind(r) == VA_KIND_VAR && (base == VA_T_STRUCT || base == VA_T_UNION)) return 0;
    return vaIsValid(r) && !(r->attr & VA_AT_FUNCTION) ? 1 : 0;
}

// The list is touched only after the text has converted, so a refused text leaves an earlier edit
// of the same row as it was.
int vaCommitEdit(HWND view, int32_t row, const char* text) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.tree || !d.pending) return -1;
    if (!vaCanEditValue(valueGridOf(view, d), *d.tree, row)) return -1;
    int32_t level = 0;
    const HGLOBAL node = vaRowAt(*d.tree, row, &level);
    vaLockedRow l(node);
    if (!l.d) return -1;
    vaValueRec* r = &l.d->rec;
    // vaCanEditValue lets an invalid pointer row through, so an address that did not resolve is
    // turned away here, with a beep in place of a message.
    if (vaKind(r) == VA_KIND_ADDR && !vaIsValid(r)) {
        MessageBeep(MB_OK);
        return -1;
    }
    auto e = std::make_unique<vaEditRec>();
    std::memset(static_cast<void*>(e.get()), 0, sizeof *e);
    put(e->rowText, r->text);
    // Only kind and validity are kept. The cached flag would be wrong on the rebuilt record,
    // because the edit carries no cached value.
    e->status = uint8_t(r->status & (VA_ST_KIND | VA_ST_VALID));
    e->type = r->type;
    e->attr = r->attr;
    e->dims0 = r->dims[0];
    uint32_t address = r->address;
    // The element's index is worked into the address here, which is why recordOf sets the index to
    // 0; applying it twice would write to a later element.
    if (!isPointerRow(r)) vaElementAddress(r, &address);
    e->address = address;
    switch (vaKind(r)) {
    case VA_KIND_VAR:
        e->var.sclass = r->var.sclass;
        e->var.size = r->var.size;
        e->var.bitOffset = r->var.bitOffset;
        break;
    case VA_KIND_ADDR:
        e->adr.sizeCode = r->adr.sizeCode;
        e->adr.bit = r->adr.bit;
        e->adr.index = r->adr.index;
        break;
    case VA_KIND_SFR:
        put(e->sfr.name, r->sfr.name);
        e->sfr.access = r->sfr.access;
        e->sfr.bit = r->sfr.bit;
        break;
    case VA_KIND_REG:
        e->reg.id = r->reg.id;
        e->reg.bitOffset = r->reg.bitOffset;
        e->reg.bitCount = r->reg.bitCount;
        e->reg.sizeCode = r->reg.sizeCode;
        break;
    default:
        break;
    }
    const uint16_t format = shownFormat(r, valueGridOf(view, d));
    e->format = format;
    uint64_t value = 0;
    bool ok = true;
    const bool charString = format == FMTF_CHAR && isCharBase(r->type);
    // An enumerator's name is tried first, and a text that names none is then converted as a
    // number in the row's format.
    if (vaBaseType(r->type) == VA_T_ENUM && !isPointerRow(r) && !isArrayRow(r)) {
        int32_t v = 0;
        if (vaEnumValueOf(r, text, &v) == 0)
            value = uint32_t(v);
        else
            ok = fmtTextToValue(text, &value, format, vaValueType(r)) == 0;
    } else if (isPointerRow(r)) {
        // Character text typed on a pointer goes to what it points at, not into the pointer. The
        // value filed is therefore the pointer's present content, which vaWriteEdits uses as the
        // destination address.
        if (charString) {
            uint64_t target = 0;
            ok = vaReadValue(r, &target) == 0;
            value = target;
        } else {
            char* end = nullptr;
            // A pointer is typed in hexadecimal and the whole text must convert: 1F00 gives
            // 0x1F00, while 12G stops at the G and is refused, as is an empty text.
            value = std::strtoul(text, &end, 16);
            ok = end && end != text && *end == 0;
        }
    } else if (isArrayRow(r)) {
        if (!charString) return 0;
        // The string is written from the start of the array, so the row's own address replaces the
        // element address set above.
        e->address = r->address;
    } else {
        std::string t = text;
        // Everything up to the first b is a prefix: 0b101 becomes 101. When nothing follows the b,
        // the empty text is refused below.
        if (format == FMTF_BIN) {
            const size_t b = t.find_first_of("bB");
            if (b != std::string::npos) t = t.substr(b + 1);
        }
        uint16_t type = vaValueType(r);
        // A double that is not 8 bytes long is converted as a float, so that the bit pattern fits
        // the 4 bytes it has in the target.
        if ((type == FMT_DOUBLE || type == FMT_LDOUBLE) && r->var.size != 8) type = FMT_FLOAT;
        ok = !t.empty() && fmtTextToValue(t.c_str(), &value, format, type) == 0;
    }
    if (!ok) {
        msgReport(VA_E_NOCONVERT, nullptr, nullptr, 0);
        return -1;
    }
    // The low word comes first: 0x123456789 is filed as 0x23456789 and 1, and vaWriteEdits joins
    // them in the same order.
    e->value[0] = uint32_t(value);
    e->value[1] = uint32_t(value >> 32);
    put(e->typed, text);
    // Noted before the node is added, since adding fills the list head. The view is told only when
    // the list goes from empty to non-empty.
    const bool hadNone = *d.pending == 0;
    HLST h = 0;
    // A second edit of the same row gets the existing node back and overwrites it, so a row has at
    // most one pending edit.
    hlstGetOrAdd(d.pending, kEditSize, vaEditKey(node), &h);
    auto* slot = h ? static_cast<vaEditRec*>(hlstLockData(h)) : nullptr;
    if (!slot) {
        msgReport(VA_E_NOMEMORY, nullptr, nullptr, 0);
        return -1;
    }
    std::memcpy(static_cast<void*>(slot), e.get(), sizeof *e);
    hlstUnlock(h);
    if (hadNone) SendMessageA(view, WM_VV_EDITSPENDING, 0, 0);
    return 0;
}

// A row without a matching edit is passed on to vaDrawValueCell. The paint begin and end codes
// concern no row and are answered with -1 at once.
int vaDrawEditedValue(VcRowRequest* req, int code) {
    if (code == VC_PAINTBEGIN || code == VC_PAINTEND) return -1;
    HWND view = GetParent(req->grid);
    vaViewData d{};
    if (view && vaGetViewData(view, &d) && d.tree && d.pending && *d.pending &&
        vaCanEditValue(req->grid, *d.tree, req->row)) {
        int32_t level = 0;
        const HGLOBAL node = vaRowAt(*d.tree, req->row, &level);
        const HLST h = hlstFind(*d.pending, vaEditKey(node));
        const auto* e = h ? static_cast<const vaEditRec*>(hlstLockData(h)) : nullptr;
        if (e) {
            vaLockedRow l(node);
            // The key alone is not enough: if the row's expression has changed since the edit was
            // filed, its ordinary value is shown.
            const bool same = l.d && std::strcmp(l.d->rec.text, e->rowText) == 0;
            if (same) {
                copyCut(req->text, VC_MAXCHARS + 1, e->typed);
                req->colours.text = RGB(255, 0, 0);
            }
            hlstUnlock(h);
            if (same) return 0;
        }
    }
    return vaDrawValueCell(req, code);
}

namespace {
// The keys of the edits the last write refused as too long: they stay pending.
std::vector<int32_t> g_tooLong;
} // namespace

void vaWriteEdits(HWND, HLST list) {
    g_tooLong.clear();
    for (HLST h = list; h; h = hlstNext(h)) {
        auto* e = static_cast<vaEditRec*>(hlstLockData(h));
        if (!e) continue;
        auto rec = recordOf(*e);
        // The old value is read before writing and later replaces the filed one. If the read
        // fails, nothing is written for this edit.
        uint64_t before = 0;
        ErrCode rc = vaReadValue(rec.get(), &before);
        if (rc == 0) {
            const bool charString = e->format == FMTF_CHAR && isCharBase(e->type) &&
                                    (isPointerRow(rec.get()) || isArrayRow(rec.get()));
            if (charString) {
                const std::string bytes = unquoted(e->typed);
                // For a pointer the filed value is the target address; for an array it is the
                // address of its first element.
                const uint32_t at = isPointerRow(rec.get()) ? e->value[0] : e->address;
                // At most the array's size; a longer text is refused.
                const uint32_t room = isArrayRow(rec.get()) && rec->var.size > 0
                                          ? uint32_t(rec->var.size)
                                          : uint32_t(bytes.size());
                // Only the typed characters are written, without a terminator. A char array of 4
                // takes abcd and refuses abcde, whose key is noted so that vaWriteIn keeps the
                // edit. A pointer sets no limit, as the size behind it is not known.
                if (bytes.size() > room) {
                    rc = VA_E_VALUE;
                    g_tooLong.push_back(hlstGetKey(h));
                }
                else if (!bytes.empty())
                    rc = guiMemSetBytes(at, uint16_t(bytes.size()),
                                        reinterpret_cast<const uint8_t*>(bytes.data()));
            } else {
                uint64_t v = uint64_t(e->value[0]) | (uint64_t(e->value[1]) << 32);
                rc = vaWriteValue(rec.get(), &v);
            }
            e->value[0] = uint32_t(before);
            e->value[1] = uint32_t(before >> 32);
        }
        hlstUnlock(h);
        // A read that fails is reported as a failed write is.
        if (rc != 0) CMsgCode(int(rc)).Show();
    }
}

ErrCode vaWriteIn(HWND view) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.pending) return 0;
    // The cell still being edited is committed first, so its text joins the list written next.
    // d.pending points at the list head, so the new node is seen.
    if (HWND value = valueGridOf(view, d)) SendMessageA(value, VCM_COMMITEDIT, 0, 0);
    vaWriteEdits(view, *d.pending);
    std::vector<int32_t> keep;
    // The swap takes the refused keys and leaves the shared list empty for the next write.
    keep.swap(g_tooLong);
    for (HLST h = *d.pending; h;) {
        // The successor is fetched before the node may be removed. Edits whose write failed for
        // another reason than length are removed too, as their error has been shown.
        const HLST next = hlstNext(h);
        const int32_t key = hlstGetKey(h);
        if (std::find(keep.begin(), keep.end(), key) == keep.end()) hlstRemove(d.pending, key);
        h = next;
    }
    if (!*d.pending) SendMessageA(view, WM_VV_EDITSCLEARED, 0, 0);
    return 0;
}

void vaDropEdits(HWND view) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.pending) return;
    // The head is emptied before the view is told, so its handler already finds no edits; the
    // nodes are freed afterwards through the local copy.
    HLST list = *d.pending;
    *d.pending = 0;
    SendMessageA(view, WM_VV_EDITSCLEARED, 0, 0);
    hlstFreeAll(&list);
    if (HWND value = valueGridOf(view, d)) SendMessageA(value, VCM_REDRAWALL, TRUE, 0);
}

void vaRestoreEdits(HWND view, HLST list) {
    vaViewData d{};
    if (!vaGetViewData(view, &d) || !d.pending) return;
    // The present edits are freed before LIST is copied, so LIST must not be the view's own list.
    // The caller goes on owning it.
    hlstFreeAll(d.pending);
    *d.pending = hlstCopy(list, kEditSize);
    if (*d.pending) SendMessageA(view, WM_VV_EDITSPENDING, 0, 0);
    if (HWND value = valueGridOf(view, d)) InvalidateRect(value, nullptr, TRUE);
}

int vaEditListNotEmpty(HWND view) {
    vaViewData d{};
    return vaGetViewData(view, &d) && d.pending && *d.pending ? 1 : 0;
}

int vaSelectedVarExpr(HWND view, char* addressText, size_t addressSize, char* name,
                      size_t nameSize) {
    vaViewData d{};
    if (!vaGetViewData(view, &d)) return 0;
    // An expression still being typed in the name column is closed first, so that the selected row
    // is read in its final state.
    if (HWND g = GetDlgItem(view, d.nameGrid)) SendMessageA(g, VCM_CLOSEEDITS, 0, 0);
    int32_t level = 0;
    const HGLOBAL node = vaSelectedRow(view, &level);
    vaLockedRow l(node);
    if (!l.d) return 0;
    std::string bare(std::strlen(l.d->rec.var.kname) + 2, '\0');
    if (vaKind(&l.d->rec) != VA_KIND_VAR || CmnTrimBar(l.d->rec.var.kname, bare.data()) != 0)
        return 0;
    const std::string plain = bare.c_str();
    if (plain.empty()) return 0;
    std::snprintf(name, nameSize, "%s", plain.c_str());
    char file[SYM_NAME_MAX + 1] = {}, func[SYM_NAME_MAX + 1] = {};
    // With a source line at the stop PC the name is qualified by that file, as in main.c#count;
    // without one it stands alone.
    uint16_t line = 0;
    if (frmCore() && kifGetLine(kifCurProg(), frmCore()->GetStopPc(), file, &line, func) == 0)
        std::snprintf(addressText, addressSize, "%s#%s", file, plain.c_str());
    else
        std::snprintf(addressText, addressSize, "%s", plain.c_str());
    return 1;
}

int vaIsFileLevelVar(HWND, const char* text) {
    uint32_t address = 0;
    if (CmnChgAdr(text, &address) != 0) return 0;
    return SymGetAdvinfo(kifAddrToProg(address), "-", "-", text, 0) == 0 ? 1 : 0;
}
