// Device file and device database writer.
#include "devgen.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace devgen {

// The text has exactly 30 characters, so the terminating zero takes the last of the 31 elements.
const char kNotice[31] = "ORQ Tools ZJQ0 Device File    ";

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v, low byte first, in bytes that must already exist. Higher bits are
// dropped without an error: 0x12345 is stored as 45 23.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
// Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the sign
// bit of an int.
uint32_t get32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
// Cuts s at width and writes neither padding nor a terminator. A shorter text is followed by
// whatever the field already held, which is zero in a fresh record; a text of full width has no
// zero after it.
void putText(Bytes& b, size_t at, const std::string& s, size_t width) {
    for (size_t i = 0; i < s.size() && i < width; ++i) b[at + i] = uint8_t(s[i]);
}

// One section: its tag, record count and file bytes. Bit tables of SN and
// bit entries of RG records follow the records; `fixups` lists the places
// in `data` that hold an offset relative to the section start.
struct Section {
    std::string tag;
    uint32_t count = 0;
    Bytes data;
    std::vector<size_t> fixups;
};

// The keyword is positional word 0, so the values of a line count from index 1.
struct Line {
    std::vector<std::string> pos;              // positional words
    std::map<std::string, std::string> named;  // key=value words
};

// Holds the error state and the value readers that both builders use. A reader returns false on
// failure, so calls can be chained with || and stop at the first bad value.
class Parser {
  public:
    std::string err;
    // The builders set this before they handle a line, so that fail can name it.
    int lineNo = 0;

    // Returns false in every case, which lets a caller report and leave in one return statement.
    bool fail(const std::string& what) {
        err = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    }
    bool num(const std::string& s, uint32_t& v) {
        if (s.empty()) return false;
        char* end = nullptr;
        // Base 0 takes the radix from the prefix: 0x10 is 16, 010 is octal 8 and 10 is ten.
        long long x = std::strtoll(s.c_str(), &end, 0);
        // Text left over after the number is refused, and so is a value that fits neither a signed
        // nor an unsigned 32-bit field. On overflow strtoll returns its largest or smallest value,
        // which the range test catches too.
        if (*end || x < -0x80000000LL || x > 0xFFFFFFFFLL) return fail("bad number \"" + s + "\"");
        // Negative numbers wrap to their 32-bit pattern, so -1 becomes 0xFFFFFFFF.
        v = uint32_t(x);
        return true;
    }
    bool pos(const Line& l, size_t i, uint32_t& v) {
        if (i >= l.pos.size()) return fail("missing value");
        return num(l.pos[i], v);
    }
    bool opt(const Line& l, const char* key, uint32_t& v, uint32_t def) {
        auto it = l.named.find(key);
        // A missing key is no error; the caller's default stands in for it.
        if (it == l.named.end()) {
            v = def;
            return true;
        }
        return num(it->second, v);
    }
    // "m:v,m:v" pairs of 16-bit values.
    bool pairs(const Line& l, const char* key, std::vector<std::pair<uint32_t, uint32_t>>& out) {
        auto it = l.named.find(key);
        // Without the key the list stays as the caller passed it. With bits=1:2,4:8 it gains (1,
        // 2) and (4, 8), in that order.
        if (it == l.named.end()) return true;
        std::stringstream ss(it->second);
        std::string item;
        while (std::getline(ss, item, ',')) {
            auto colon = item.find(':');
            if (colon == std::string::npos) return fail("bit entry needs mask:value");
            uint32_t a, b;
            if (!num(item.substr(0, colon), a) || !num(item.substr(colon + 1), b)) return false;
            out.emplace_back(a, b);
        }
        return true;
    }
};

Line split(const std::string& text) {
    Line l;
    std::stringstream ss(text);
    std::string w;
    while (ss >> w) {
        auto eq = w.find('=');
        // The first word is positional even if it contains an equals sign, so the keyword is found
        // at pos[0]. Named words may stand anywhere after it, and a repeated key keeps its last
        // value.
        if (eq != std::string::npos && !l.pos.empty())
            l.named[w.substr(0, eq)] = w.substr(eq + 1);
        else
            l.pos.push_back(w);
    }
    return l;
}

// Finds the section with this tag or appends an empty one. Lines with the same tag may be
// scattered over the description and still end up in one section; the order of first use becomes
// the order in the directory and in the file.
Section& sectionFor(std::vector<Section>& secs, const std::string& tag) {
    for (auto& s : secs)
        if (s.tag == tag) return s;
    secs.push_back(Section{tag, 0, {}, {}});
    return secs.back();
}

// The added bytes are zero, so a caller writes only the fields it has values for. It must note the
// old data size before the call, since that is where the new record starts.
void newRecord(Section& s, size_t size) {
    s.data.resize(s.data.size() + size);
    s.count++;
}

// Lays out header, directory and sections; returns the file.
Bytes layout(uint8_t mark, const Bytes& head, std::vector<Section>& secs,
             const std::vector<std::pair<Section*, Bytes>>& tails) {
    Bytes out = head;
    out[0] = mark;
    // The header must already be at least 78 bytes long to hold this count; baseHeader makes 80.
    put16(out, 76, uint32_t(secs.size()));
    size_t dirAt = out.size();
    // Space for the whole directory is reserved first, 12 bytes per section, because a section's
    // file offset is known only once those before it have been appended. With one section the
    // directory runs from 80 to 91 and the data starts at 92.
    out.resize(dirAt + 12 * secs.size());
    for (size_t i = 0; i < secs.size(); ++i) {
        Section& s = secs[i];
        size_t at = out.size();
        // Works on a copy, so the section itself keeps its relative offsets.
        Bytes data = s.data;
        for (auto& t : tails)
            if (t.first == &s) data.insert(data.end(), t.second.begin(), t.second.end());
        // A fixup may point into the tail as well as the records, so the tail has to be attached
        // before this loop. In a section that starts at 92, a stored 40 becomes 132.
        for (size_t f : s.fixups) {
            uint32_t rel = uint32_t(data[f]) | uint32_t(data[f + 1]) << 8 |
                           uint32_t(data[f + 2]) << 16 | uint32_t(data[f + 3]) << 24;
            put32(data, f, uint32_t(at + rel));
        }
        out.insert(out.end(), data.begin(), data.end());
        size_t e = dirAt + 12 * i;
        out[e] = uint8_t(s.tag[0]);
        out[e + 1] = uint8_t(s.tag[1]);
        // The count covers records only; bytes from a tail are not counted.
        put16(out, e + 2, s.count);
        put32(out, e + 4, uint32_t(at));
    }
    return out;
}

// Byte 0 stays zero here, as layout writes the mark there, and the notice starts at byte 1.
Bytes baseHeader() {
    Bytes h(80, 0);
    std::memcpy(&h[1], kNotice, 30);
    return h;
}

// Handles one description line at a time, each branch adding to the header or to one section. Data
// that must follow all records of a section is gathered apart, since more records may still come,
// and joined after the last line. out is assigned only at the very end, so a failed build leaves
// it untouched.
bool buildDevice(Parser& p, const std::vector<std::pair<int, std::string>>& lines, Bytes& out) {
    Bytes head = baseHeader();
    // Defaults that a format or version line overwrites.
    put16(head, 38, 0x0205);
    put16(head, 40, 0x0100);
    std::vector<Section> secs;
    // Bit tables of SN, appended after the SN records.
    Bytes snBits;
    // Settings and their data of ZT, appended after the ZT records: the
    // records' offsets (ztFix) and the settings' data offsets (ztTailFix)
    // are relative to the tail until the layout.
    Bytes ztTail;
    std::vector<size_t> ztFix, ztTailFix;
    for (auto& [no, text] : lines) {
        p.lineNo = no;
        Line l = split(text);
        const std::string& k = l.pos[0];
        uint32_t v = 0;
        // n counts the values after the keyword, hence the extra one. On a short line it records
        // the error itself, so callers just return false.
        auto need = [&](size_t n) { return l.pos.size() >= n + 1 || p.fail("too few values"); };
        if (k == "chip" || k == "suffix" || k == "maker") {
            if (!need(1)) return false;
            if (k == "chip") putText(head, 52, l.pos[1], 16);
            else if (k == "suffix") putText(head, 68, l.pos[1], 8);
            else putText(head, 1, l.pos[1], 35);
        } else if (k == "series" || k == "format" || k == "version" || k == "code" || k == "cn") {
            if (!p.pos(l, 1, v)) return false;
            // The series is a single byte, while the other four fields take 16 bits each.
            if (k == "series") head[36] = uint8_t(v);
            else put16(head, k == "format" ? 38 : k == "version" ? 40 : k == "code" ? 46 : 48, v);
        } else if (k == "edition") {
            if (!need(1)) return false;
            // Only the first character counts, and the word none stores zero.
            head[42] = l.pos[1] == "none" ? 0 : uint8_t(l.pos[1][0]);
        } else if (k == "area") {
            uint32_t kind, first, last;
            if (!p.pos(l, 1, kind) || !p.pos(l, 2, first) || !p.pos(l, 3, last)) return false;
            uint32_t attr;
            if (!p.opt(l, "attr", attr, 0)) return false;
            // The word reloc is recognized only directly after the last address; it sets the top
            // bit of the 16-bit kind.
            if (l.pos.size() > 4 && l.pos[4] == "reloc") kind |= 0x8000;
            Section& s = sectionFor(secs, "MI");
            size_t at = s.data.size();
            newRecord(s, 16);
            put32(s.data, at, first);
            put32(s.data, at + 4, last);
            put16(s.data, at + 8, kind);
            put16(s.data, at + 10, attr);
        } else if (k == "sfr" || k == "es") {
            uint32_t addr, size, flags, group, access, acc1, acc2, bitno;
            std::vector<std::pair<uint32_t, uint32_t>> bits;
            if (!need(3) || !p.num(l.pos[2], addr) || !p.num(l.pos[3], size) ||
                !p.opt(l, "flags", flags, 0x01) || !p.opt(l, "group", group, 0) ||
                !p.opt(l, "access", access, 0x3) || !p.opt(l, "acc1", acc1, 0) ||
                !p.opt(l, "acc2", acc2, 0) || !p.opt(l, "bit", bitno, 0) ||
                !p.pairs(l, "bits", bits))
                return false;
            Section& s = sectionFor(secs, k == "sfr" ? "SN" : "ES");
            size_t at = s.data.size();
            newRecord(s, 40);
            putText(s.data, at, l.pos[1], 16);
            s.data[at + 16] = uint8_t(bitno);
            s.data[at + 17] = uint8_t(flags);
            s.data[at + 18] = uint8_t(group);
            put16(s.data, at + 20, size);
            // Only the low 16 bits of the address are kept, so 0xFFF20 is stored as 0xFF20.
            put16(s.data, at + 22, addr);
            put16(s.data, at + 24, uint32_t(bits.size()));
            put16(s.data, at + 26, access);
            put32(s.data, at + 28, acc1);
            put32(s.data, at + 32, acc2);
            // Without bit entries the offset field stays zero and gets no fixup, so layout does
            // not turn it into a file offset.
            if (!bits.empty()) {
                // Offset relative to the section start: records first, then tables.
                put32(s.data, at + 36, uint32_t(snBits.size()));
                s.fixups.push_back(at + 36);
                for (auto& [m, x] : bits) {
                    size_t b = snBits.size();
                    snBits.resize(b + 4);
                    put16(snBits, b, m);
                    put16(snBits, b + 2, x);
                }
            }
        } else if (k == "sc") {
            uint32_t val;
            if (!need(1) || !p.opt(l, "value", val, 0)) return false;
            Section& s = sectionFor(secs, "SC");
            size_t at = s.data.size();
            newRecord(s, 24);
            putText(s.data, at, l.pos[1], 16);
            put32(s.data, at + 16, val);
        } else if (k == "vector" || k == "vector2") {
            uint32_t addr, kind;
            if (!need(3) || !p.num(l.pos[2], addr) || !p.num(l.pos[3], kind)) return false;
            Section& s = sectionFor(secs, k == "vector" ? "VN" : "V2");
            size_t at = s.data.size();
            // Both kinds fill the same three fields; in the longer V2 record the remaining bytes
            // stay zero.
            newRecord(s, k == "vector" ? 24 : 40);
            putText(s.data, at, l.pos[1], 16);
            put16(s.data, at + 16, addr);
            s.data[at + 18] = uint8_t(kind);
        } else if (k == "terminal") {
            // terminal NAME KIND N [sel=S] [volt=V]: N settings follow the
            // records (named NAME/1 ...); the selected one (S, from 1)
            // carries a voltage record with V when volt= is given.
            uint32_t kind, n, sel, volt = 0;
            if (!need(3) || !p.num(l.pos[2], kind) || !p.num(l.pos[3], n) ||
                !p.opt(l, "sel", sel, 1) || !p.opt(l, "volt", volt, 0))
                return false;
            if (n > 255) return p.fail("at most 255 settings");
            // Tests for the key and not for its value, so volt=0 still produces a voltage record.
            const bool hasVolt = l.named.count("volt") != 0;
            Section& s = sectionFor(secs, "ZT");
            size_t at = s.data.size();
            newRecord(s, 44);
            putText(s.data, at, l.pos[1], 32);
            put16(s.data, at + 32, kind);
            put16(s.data, at + 34, n);
            put16(s.data, at + 36, sel);
            // With no settings the offset at 40 stays zero and is left out of the fixups.
            if (n) {
                put32(s.data, at + 40, uint32_t(ztTail.size()));
                ztFix.push_back(at + 40);
                const size_t first = ztTail.size();
                // All N settings of 40 bytes are laid down in one block, so setting S is found at
                // first + 40 * (S - 1). A voltage record can only come after the block.
                ztTail.resize(first + 40 * n);
                for (uint32_t i = 0; i < n; ++i)
                    putText(ztTail, first + 40 * i, l.pos[1] + "/" + std::to_string(i + 1), 32);
                // A selection outside 1 to N is still stored in the record above but gets no
                // voltage record.
                if (hasVolt && sel >= 1 && sel <= n) {
                    const size_t set = first + 40 * (sel - 1), data = ztTail.size();
                    ztTail.resize(data + 16);
                    put16(ztTail, data, 3);
                    put32(ztTail, data + 4, 1);
                    put32(ztTail, data + 8, volt);
                    put32(ztTail, data + 12, 0xFFFFFFFFu); // mask: all of the value
                    put16(ztTail, set + 32, 1);
                    put32(ztTail, set + 36, uint32_t(data));
                    // Example with N = 2, sel = 2 and an empty tail: the settings take bytes 0 to
                    // 79, the selected one starts at 40 and the voltage record at 80. The place
                    // noted here is 76, and it holds 80.
                    ztTailFix.push_back(set + 36);
                }
            }
        } else if (k == "ss" || k == "em") {
            // ss|em KIND VALUE ADDRESS: an emulator register record.
            uint32_t kind, value, addr;
            if (!p.pos(l, 1, kind) || !p.pos(l, 2, value) || !p.pos(l, 3, addr)) return false;
            Section& s = sectionFor(secs, k == "ss" ? "SS" : "EM");
            size_t at = s.data.size();
            newRecord(s, 12);
            s.data[at] = uint8_t(kind);
            put32(s.data, at + 4, value);
            put32(s.data, at + 8, addr);
        } else if (k == "ev" || k == "port") {
            size_t width = k == "ev" ? 8 : 4;
            // The record has a fixed width of 8 or 4 bytes. Fewer values are accepted and leave
            // the rest zero.
            if (l.pos.size() > width + 1) return p.fail("too many bytes");
            Section& s = sectionFor(secs, k == "ev" ? "EV" : "PT");
            size_t at = s.data.size();
            newRecord(s, width);
            for (size_t i = 1; i < l.pos.size(); ++i) {
                if (!p.num(l.pos[i], v)) return false;
                s.data[at + i - 1] = uint8_t(v);
            }
        } else if (k == "bank") {
            uint32_t first, last, lastBank, lastEnd;
            if (!p.pos(l, 1, first) || !p.pos(l, 2, last) || !p.pos(l, 3, lastBank) ||
                !p.pos(l, 4, lastEnd))
                return false;
            Section& s = sectionFor(secs, "BS");
            size_t at = s.data.size();
            newRecord(s, 16);
            put32(s.data, at, first);
            put32(s.data, at + 4, last);
            s.data[at + 8] = uint8_t(lastBank);
            put32(s.data, at + 12, lastEnd);
        } else if (k == "mk" || k == "mt") {
            uint32_t n;
            if (!p.pos(l, 1, n)) return false;
            if (n > 255) return p.fail("at most 255 sub-records");
            Section& s = sectionFor(secs, k == "mk" ? "MK" : "MT");
            size_t at = s.data.size();
            size_t sub = k == "mk" ? 24 : 28;
            // The record length depends on n: 20 bytes of head and then n sub-records of 24 or 28
            // bytes. With mk and n = 2 that makes 68 bytes.
            s.data.resize(at + 20 + n * sub);
            s.count++;
            // The count has just been raised, so records are numbered from 1 within their section.
            s.data[at] = uint8_t(s.count);
            s.data[at + 16] = uint8_t(n);
            // Fills the sub-records with a running pattern that starts at 1 in each record and
            // passes through 0 after 255.
            for (size_t i = 0; i < n * sub; ++i) s.data[at + 20 + i] = uint8_t(i + 1);
        } else if (k == "item") {
            uint32_t kind, sub, val;
            // The tag must have two characters because the directory entry has room for just two.
            // need and num leave their own messages, so the general one below appears only for a
            // tag of the wrong length.
            if (!need(4) || l.pos[1].size() != 2 || !p.num(l.pos[2], kind) ||
                !p.num(l.pos[3], sub) || !p.num(l.pos[4], val))
                return p.err.empty() ? p.fail("item needs TAG KIND SUB VALUE") : false;
            Section& s = sectionFor(secs, l.pos[1]);
            size_t at = s.data.size();
            newRecord(s, 8);
            put16(s.data, at, kind);
            put16(s.data, at + 2, sub);
            put32(s.data, at + 4, val);
        } else {
            return p.fail("unknown keyword \"" + k + "\"");
        }
    }
    // The tails refer to sections by address, so no section may be added to secs between here and
    // the call of layout.
    std::vector<std::pair<Section*, Bytes>> tails;
    for (auto& s : secs)
        if (s.tag == "ZT" && !ztTail.empty()) {
            // The tail will start right after the last record, so this size turns a tail offset
            // into a section offset. It is final only now that all lines have been read.
            const uint32_t shift = uint32_t(s.data.size());
            // These offsets stand in the records, so only the stored value moves; the place itself
            // is already relative to the section start.
            for (size_t f : ztFix) {
                put32(s.data, f, get32(s.data, f) + shift);
                s.fixups.push_back(f);
            }
            // Here the offset stands in the tail, so both value and place move. With one 44-byte
            // record, the place 76 holding 80 becomes the place 120 holding 124.
            for (size_t f : ztTailFix) {
                put32(ztTail, f, get32(ztTail, f) + shift);
                s.fixups.push_back(shift + f);
            }
            tails.emplace_back(&s, ztTail);
        }
    // With two records of 40 bytes, a table at 8 in snBits gets the section offset 88; layout then
    // adds the start of the section.
    for (auto& s : secs)
        if (s.tag == "SN" && !snBits.empty()) {
            // Bit-table offsets were relative to the tables: shift past the records.
            for (size_t f : s.fixups) put32(s.data, f, uint32_t(s.data[f] | s.data[f + 1] << 8 |
                                                                s.data[f + 2] << 16 |
                                                                s.data[f + 3] << 24) +
                                                           uint32_t(s.data.size()));
            tails.emplace_back(&s, snBits);
        }
    out = layout(0x1A, head, secs, tails);
    return true;
}

// Works like buildDevice, with register records whose bit entries are gathered apart and appended
// at the end. A description without reg lines still yields an RG section with its head and a count
// of zero.
bool buildDatabase(Parser& p, const std::vector<std::pair<int, std::string>>& lines, Bytes& out) {
    Bytes head = baseHeader();
    put16(head, 38, 0x0101);
    std::vector<Section> secs;
    Section& rg = sectionFor(secs, "RG");
    // The head takes 24 bytes before the first record and is not counted as one, so the first
    // register starts at offset 24.
    rg.data.resize(24);
    Bytes bits;
    std::vector<size_t> bitFix;
    for (auto& [no, text] : lines) {
        p.lineNo = no;
        Line l = split(text);
        const std::string& k = l.pos[0];
        uint32_t v = 0;
        if (k == "format") {
            if (!p.pos(l, 1, v)) return false;
            put16(head, 38, v);
        } else if (k == "reg") {
            // A parent given as a dash keeps the preset 0xFFFF.
            uint32_t number, parent = 0xFFFF, width, kinds, mask, shift;
            std::vector<std::pair<uint32_t, uint32_t>> entries;
            if (l.pos.size() < 6) return p.fail("reg needs NAME NUMBER PARENT WIDTH KINDS");
            if (!p.num(l.pos[2], number) || (l.pos[3] != "-" && !p.num(l.pos[3], parent)) ||
                !p.num(l.pos[4], width) || !p.num(l.pos[5], kinds) ||
                !p.opt(l, "mask", mask, 0) || !p.opt(l, "shift", shift, 0) ||
                !p.pairs(l, "bits", entries))
                return false;
            size_t at = rg.data.size();
            rg.data.resize(at + 60);
            rg.count++;
            putText(rg.data, at, l.pos[1], 16);
            put16(rg.data, at + 16, number);
            put16(rg.data, at + 18, parent);
            put32(rg.data, at + 20, width);
            put16(rg.data, at + 24, uint32_t(entries.size()));
            put32(rg.data, at + 36, kinds);
            put32(rg.data, at + 44, mask);
            rg.data[at + 48] = uint8_t(shift);
            // A register without bit entries keeps a zero offset and is left out of bitFix.
            if (!entries.empty()) {
                put32(rg.data, at + 56, uint32_t(bits.size()));
                bitFix.push_back(at + 56);
                for (auto& [a, b] : entries) {
                    size_t e = bits.size();
                    bits.resize(e + 4);
                    put16(bits, e, a);
                    put16(bits, e + 2, b);
                }
            }
        } else if (k == "ms") {
            // The count is exact, because each value has its fixed place in the record.
            if (l.pos.size() != 8) return p.fail("ms needs 7 values");
            Section& s = sectionFor(secs, "MS");
            size_t at = s.data.size();
            newRecord(s, 28);
            static const size_t offs[7] = {0, 4, 8, 12, 16, 20, 24};
            for (size_t i = 0; i < 7; ++i) {
                if (!p.num(l.pos[i + 1], v)) return false;
                // The third value is the only 16-bit field; bytes 10 and 11 of the record stay
                // zero.
                if (i == 2) put16(s.data, at + offs[i], v);
                else put32(s.data, at + offs[i], v);
            }
        } else if (k == "ro" || k == "ra") {
            Section& s = sectionFor(secs, k == "ro" ? "RO" : "RA");
            // Every value becomes a record of its own, so the section count is the number of
            // values over all lines of this keyword. A line without values still creates the
            // section.
            for (size_t i = 1; i < l.pos.size(); ++i) {
                if (!p.num(l.pos[i], v)) return false;
                size_t at = s.data.size();
                newRecord(s, 4);
                put32(s.data, at, v);
            }
        } else {
            return p.fail("unknown keyword \"" + k + "\"");
        }
    }
    // The register count stands in the RG head; bit entries follow the records.
    Section& r = secs[0];
    put32(r.data, 0, r.count);
    for (size_t f : bitFix) {
        uint32_t rel = uint32_t(r.data[f] | r.data[f + 1] << 8 | r.data[f + 2] << 16 |
                                r.data[f + 3] << 24);
        // With a single register the records end at 24 + 60 = 84, so a bit table at 0 gets offset
        // 84. layout adds the start of the section through the fixup noted next.
        put32(r.data, f, rel + uint32_t(r.data.size()));
        r.fixups.push_back(f);
    }
    std::vector<std::pair<Section*, Bytes>> tails;
    if (!bits.empty()) tails.emplace_back(&r, bits);
    out = layout(0x1B, head, secs, tails);
    return true;
}

} // namespace

// Splits the text into numbered lines, takes the kind from the first one that is not blank and
// hands the rest to the matching builder. err is set only on failure, and out changes only on
// success.
bool Build(const std::string& text, std::vector<uint8_t>& out, std::string& err) {
    std::vector<std::pair<int, std::string>> lines;
    std::stringstream ss(text);
    std::string line, kind;
    int no = 0, kindLine = 0;
    while (std::getline(ss, line)) {
        // Counts blank and comment lines too, so that messages give the line number in the source
        // text.
        ++no;
        auto hash = line.find('#');
        // A hash starts a comment anywhere in a line, even inside a word, so no value can contain
        // one.
        if (hash != std::string::npos) line.erase(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (kind.empty()) {
            // Only the first word counts; anything after it on this line is ignored.
            kind = split(line).pos[0];
            kindLine = no;
            continue;
        }
        lines.emplace_back(no, line);
    }
    Parser p;
    bool ok;
    if (kind == "device") {
        ok = buildDevice(p, lines, out);
    } else if (kind == "database") {
        ok = buildDatabase(p, lines, out);
    } else {
        // No builder has run, so the line number must be set by hand. For a text without any
        // content it is 0.
        p.lineNo = kindLine;
        ok = p.fail("the description must begin with \"device\" or \"database\"");
    }
    if (!ok) err = p.err;
    return ok;
}

bool BuildFile(const std::string& inPath, const std::string& outPath, std::string& err) {
    // Binary mode keeps the bytes as they are; a carriage return before the line end is then
    // skipped as white space when the line is split.
    std::ifstream in(inPath, std::ios::binary);
    if (!in) {
        err = "cannot open " + inPath;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> out;
    if (!Build(text.str(), out, err)) {
        err = inPath + ": " + err;
        return false;
    }
    // The output is opened only after a successful build, so a faulty description does not
    // truncate an existing file.
    std::ofstream o(outPath, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers opening, writing and flushing.
    if (!o.flush()) {
        err = "cannot write " + outPath;
        return false;
    }
    return true;
}

} // namespace devgen
