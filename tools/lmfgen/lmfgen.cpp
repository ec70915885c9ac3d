// Load-module generator: description parser and the two writers.
#include "lmfgen.h"

#include "lmf_format.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

namespace {

// One step from a type towards its base. The parser stores n as 0 for a pointer, so n means
// something only when kind is LMF_DT_ARRAY.
struct Der {
    uint16_t kind; // LMF_DT_PTR or LMF_DT_ARRAY
    uint16_t n;    // array dimension
};
// The derivations read from the outside in: "[3]*char" becomes an array of 3, then a pointer, over
// char, which is an array of three char pointers. In types read by Parser::type, tag is set
// exactly when base is struct, union or enum.
struct Type {
    uint16_t base = LMF_T_INT;
    std::string tag;      // struct, union, enum
    std::vector<Der> der; // outermost first
};
// Serves struct and union members, bit fields and enumerators alike. bitPos stays -1 unless the
// member is a bit field, and both writers test bitPos >= 0 to tell the two apart. For a bit field
// the parser puts the bit position into offset as well, so offset is in bytes only for plain
// members.
struct Member {
    std::string name;
    Type type;
    uint32_t offset = 0;
    int bitPos = -1, bits = 0;
    int32_t value = 0; // enumerator
};
struct Tag {
    uint16_t kind; // LMF_T_STRUCT, LMF_T_UNION, LMF_T_ENUM
    std::string name;
    uint16_t size;
    std::vector<Member> members;
};
// The meaning of value follows where: the number given in the description for 0 and 1, the address
// from the static= option for 2.
struct Local {
    std::string name;
    Type type;
    int32_t value;
    int where = 0; // 0 frame, 1 register, 2 static address
};
// A lexical scope. Parser::run keeps pointers to open blocks while it fills inner, so a block may
// gain siblings only after it is closed.
struct Block {
    uint32_t start = 0, end = 0;
    std::vector<Local> locals;
    std::vector<Block> inner;
};
struct Line {
    uint16_t line;
    uint32_t addr;
    uint16_t kind;
};
// Line numbers (base, close and those in lines) are kept as the description gives them; the COFF
// writer makes them relative to base, the stream writer puts them out as they are. The parser sets
// the body's start and end from addr and size.
struct Func {
    std::string name;
    Type ret;
    uint32_t addr = 0, size = 0;
    bool isStatic = false;
    uint16_t base = 1, close = 1, frame = 0;
    uint16_t conv = 0;    // frame convention code (bits 12-15 of the type)
    uint32_t bodyAt = 0;  // address of .bf (the body start): addr when 0
    std::vector<Local> args;
    Block body;
    std::vector<Line> lines;
};
struct Var {
    std::string name;
    Type type;
    uint32_t addr;
    bool isStatic;
};
// A close entry carries no name or address of its own; the COFF writer takes them from the
// innermost range still open.
struct Range { // include (122) or macro (123)
    bool macro;
    bool open = false, close = false; // a nesting include and its end
    std::string name;
    uint32_t addr, size;
    uint16_t line, defFirst = 0, defLast = 0;
};
struct Label {
    std::string name;
    uint32_t addr;
};
enum ItemKind { I_TAG, I_VAR, I_FUNC, I_LABEL, I_RANGE };
// The items keep the order of the description. They hold indexes into the model's vectors, not
// pointers, because those vectors grow while later items are parsed.
struct File {
    std::string name;
    uint16_t kind = 63;
    std::vector<std::pair<ItemKind, size_t>> items;
};
struct Section {
    std::string name;
    uint32_t addr; // as the header holds it; the bank comes from the flags
    uint32_t flags;
    uint32_t bank() const { return lmfSectionBank(flags); }
    // The address with the bank above bit 15: bank 2 and addr 0x1000 give 0x21000. Blocks, symbols
    // and functions use this form, while the section and block headers of the COFF file hold the
    // address without the bank.
    uint32_t full() const { return addr | bank() << 16; }
    uint32_t size = 0;
    bool bss = false;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blocks;
    // Counts the bytes given so far. The parser places the next block at full() + filled(), so the
    // blocks of a section follow each other without gaps.
    uint32_t filled() const {
        uint32_t n = 0;
        for (auto& b : blocks)
            n += uint32_t(b.second.size());
        return n;
    }
};
struct Model {
    uint16_t chip = 3100, flags = LMF_F_EXEC, version = 0x0100;
    uint32_t program = 0;
    bool big = false;
    LmfInfoRec info{};
    std::vector<Section> sections;
    std::vector<File> files;
    std::vector<Tag> tags;
    std::vector<Var> vars;
    std::vector<Func> funcs;
    std::vector<Label> labels;
    std::vector<Range> ranges;
};

// ---- Parsing ----
bool num(const std::string& s, int64_t* v) {
    // strtoll would read an empty string as 0 with nothing left over, so the test on end below
    // could not catch it.
    if (s.empty()) return false;
    char* end = nullptr;
    long long x = strtoll(s.c_str(), &end, 0);
    if (*end) return false;
    *v = x;
    return true;
}

// Reads the description line by line into the model it refers to. A method that returns false has
// put its message in err, and callers pass the false on at once, so err names the first problem
// and its line.
struct Parser {
    Model& m;
    std::string err;
    int lineNo = 0;
    explicit Parser(Model& model) : m(model) {}

    bool fail(const std::string& what) {
        err = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    }
    bool number(const std::string& s, int64_t* v) {
        return num(s, v) || fail("not a number: " + s);
    }
    // key=value options after the positional words.
    bool option(const std::vector<std::string>& w, size_t from, const char* key, int64_t* v) {
        std::string k = std::string(key) + "=";
        for (size_t i = from; i < w.size(); ++i)
            if (w[i].compare(0, k.size(), k) == 0) return number(w[i].substr(k.size()), v);
        return true;
    }
    bool has(const std::vector<std::string>& w, size_t from, const char* word) {
        // The start is limited to the size of w, since a line may have fewer words than the
        // position where its options begin.
        return std::find(w.begin() + long(std::min(from, w.size())), w.end(), word) != w.end();
    }
    // Reads the derivations from the left, then the base name, then an optional ":tag".
    // "*struct:node" gives one pointer over base struct with tag "node"; "[2][3]int" gives the
    // arrays 2 and 3 over int.
    bool type(const std::string& s, Type* t) {
        static const std::map<std::string, uint16_t> bases = {
            {"void", LMF_T_VOID},     {"char", LMF_T_CHAR},   {"short", LMF_T_SHORT},
            {"int", LMF_T_INT},       {"long", LMF_T_LONG},   {"float", LMF_T_FLOAT},
            {"double", LMF_T_DOUBLE}, {"uchar", LMF_T_UCHAR}, {"ushort", LMF_T_USHORT},
            {"uint", LMF_T_UINT},     {"ulong", LMF_T_ULONG}, {"ldouble", LMF_T_LDOUBLE},
            {"struct", LMF_T_STRUCT}, {"union", LMF_T_UNION}, {"enum", LMF_T_ENUM}};
        size_t i = 0;
        *t = Type{};
        while (i < s.size() && (s[i] == '*' || s[i] == '[')) {
            if (s[i] == '*') {
                t->der.push_back({LMF_DT_PTR, 0});
                ++i;
                continue;
            }
            size_t close = s.find(']', i);
            int64_t n;
            // The substring is the text between the brackets, so "[]" fails here as an empty
            // number.
            if (close == std::string::npos || !number(s.substr(i + 1, close - i - 1), &n))
                return fail("bad array in type " + s);
            t->der.push_back({LMF_DT_ARRAY, uint16_t(n)});
            i = close + 1;
        }
        // The COFF symbol holds the derivations in a 16-bit word, two bits for each, which leaves
        // room for eight.
        if (t->der.size() > 8) return fail("too many derivations: " + s);
        std::string rest = s.substr(i), tag;
        size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            tag = rest.substr(colon + 1);
            rest = rest.substr(0, colon);
        }
        auto it = bases.find(rest);
        if (it == bases.end()) return fail("unknown type " + s);
        t->base = it->second;
        t->tag = tag;
        // The test works both ways: "struct" without a tag is refused, and so is "int:x". An empty
        // tag, as in "struct:", counts as none.
        if ((t->base == LMF_T_STRUCT || t->base == LMF_T_UNION || t->base == LMF_T_ENUM) !=
            !tag.empty())
            return fail("struct, union and enum types name their tag: " + s);
        return true;
    }
    // Shared by "arg" and "local" lines: name, type, offset, then "reg" or "static=ADDR". The size
    // check comes first because w[1] to w[3] are read without further tests.
    bool local(const std::vector<std::string>& w, Local* l) {
        int64_t v;
        if (w.size() < 4) return fail("expected: name type offset");
        l->name = w[1];
        if (!type(w[2], &l->type) || !number(w[3], &v)) return false;
        l->value = int32_t(v);
        l->where = has(w, 4, "reg") ? 1 : 0;
        // -1 stands for an option that is not there, so address 0 remains usable. When both are
        // given, static= wins over reg, and the address replaces the offset in value.
        int64_t addr = -1;
        if (!option(w, 4, "static", &addr)) return false;
        if (addr >= 0) {
            l->where = 2;
            l->value = int32_t(addr);
        }
        return true;
    }

    // A state machine over lines: while tag is set, a line belongs to that type; while fn is set,
    // to that function; otherwise it is a top-level item. Both states end with an "end" line. The
    // text can stop at any error, leaving the model partly filled, which is why LmfGenParse drops
    // it then.
    bool run(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        // tag and fn point into the model's vectors. They stay valid because no further tag or
        // function can be added until the current one is ended and its pointer cleared.
        Tag* tag = nullptr;
        Func* fn = nullptr;
        // The stack of open scopes, the function's body at the bottom and the innermost block on
        // top. New locals and blocks go to the top one.
        std::vector<Block*> blocks;
        while (std::getline(in, raw)) {
            ++lineNo;
            // Cuts the line at the first '#'; without one, find gives npos and the whole line
            // stays. A carriage return at the end is white space to the extraction below, so CR LF
            // text parses too.
            raw = raw.substr(0, raw.find('#'));
            std::istringstream ls(raw);
            std::vector<std::string> w;
            for (std::string x; ls >> x;)
                w.push_back(x);
            if (w.empty()) continue;
            const std::string& k = w[0];
            // Set to 0 afresh for each line, which also makes 0 the default for an option read
            // into one of them, such as kind= on a "line" line.
            int64_t a = 0, b = 0, c = 0;
            // The count includes the keyword itself: need(3) asks for the keyword and two
            // operands. It has to stand before the reads of w[n] in the same condition, which
            // short-circuiting then protects.
            auto need = [&](size_t n) { return w.size() >= n || fail("too few words for " + k); };
            auto inFile = [&]() { return !m.files.empty() || fail(k + " outside a file"); };
            if (tag) {
                if (k == "end") {
                    tag = nullptr;
                } else if (k == "member" || k == "field") {
                    Member mb;
                    if (!need(k == "field" ? 5 : 3)) return false;
                    mb.name = w[1];
                    if (!type(w[2], &mb.type)) return false;
                    // A field line gives name, type, bit position and width. The position counts
                    // bits from the start of the struct: the stream writer divides it by 8 to get
                    // the byte.
                    if (k == "field") {
                        if (!number(w[3], &a) || !number(w[4], &b)) return false;
                        mb.bitPos = int(a);
                        mb.bits = int(b);
                        mb.offset = uint32_t(a);
                    } else if (w.size() > 3) {
                        if (!number(w[3], &a)) return false;
                        mb.offset = uint32_t(a);
                    }
                    tag->members.push_back(mb);
                } else if (k == "value") {
                    Member mb;
                    if (!need(3) || !number(w[2], &a)) return false;
                    mb.name = w[1];
                    mb.type.base = LMF_T_MOE;
                    mb.value = int32_t(a);
                    tag->members.push_back(mb);
                } else {
                    return fail("unexpected " + k + " in a type");
                }
                continue;
            }
            if (fn) {
                if (k == "end") {
                    // One scope must remain, the body pushed when the function was opened. More
                    // than one means that a "block" line had no "endblock".
                    if (blocks.size() != 1) return fail("open block at end of function");
                    // StreamWriter::block walks the lines once with a rising address and skips
                    // those behind it, so they must be in address order. The stable sort keeps
                    // lines at the same address in the order of the description.
                    std::stable_sort(fn->lines.begin(), fn->lines.end(),
                                     [](const Line& x, const Line& y) { return x.addr < y.addr; });
                    fn = nullptr;
                    blocks.clear();
                } else if (k == "arg") {
                    Local l;
                    if (!local(w, &l)) return false;
                    fn->args.push_back(l);
                } else if (k == "local") {
                    Local l;
                    if (!local(w, &l)) return false;
                    blocks.back()->locals.push_back(l);
                } else if (k == "block") {
                    if (!need(3) || !number(w[1], &a) || !number(w[2], &b)) return false;
                    // This may move the blocks already in inner, but those are closed and no
                    // longer on the stack. The pointers still on it are to the enclosing blocks,
                    // which live in other vectors and do not move.
                    blocks.back()->inner.push_back(Block{uint32_t(a), uint32_t(b), {}, {}});
                    blocks.push_back(&blocks.back()->inner.back());
                } else if (k == "endblock") {
                    // The bottom entry is the function's body, which only "end" may close.
                    if (blocks.size() < 2) return fail("endblock without block");
                    blocks.pop_back();
                } else if (k == "line") {
                    if (!need(3) || !number(w[1], &a) || !number(w[2], &b)) return false;
                    if (!option(w, 3, "kind", &c)) return false;
                    fn->lines.push_back({uint16_t(a), uint32_t(b), uint16_t(c)});
                } else {
                    return fail("unexpected " + k + " in a function");
                }
                continue;
            }
            if (k == "chip" || k == "flags" || k == "version" || k == "program") {
                if (!need(2) || !number(w[1], &a)) return false;
                if (k == "chip") m.chip = uint16_t(a);
                if (k == "flags") m.flags = uint16_t(a);
                if (k == "version") m.version = uint16_t(a);
                if (k == "program") m.program = uint32_t(a);
            } else if (k == "order") {
                if (!need(2)) return false;
                // Affects the COFF writer alone; the record stream has one fixed byte order. A
                // word other than "big" selects little endian.
                m.big = w[1] == "big";
            } else if (k == "info") {
                // The defaults of naming, startup, cc, cap and rlc. All five are stored below, so
                // a second info line puts the keys it leaves out back to these values.
                int64_t v[5] = {1, 0, 0, 1, 0};
                const char* keys[5] = {"naming", "startup", "cc", "cap", "rlc"};
                for (int i = 0; i < 5; ++i)
                    if (!option(w, 1, keys[i], &v[i])) return false;
                m.info.naming = uint8_t(v[0]);
                m.info.startup = uint16_t(v[1]);
                m.info.ccOption = uint16_t(v[2]);
                m.info.capValue = uint16_t(v[3]);
                m.info.rlcValue = uint32_t(v[4]);
            } else if (k == "section") {
                Section s;
                if (!need(4) || !number(w[2], &a)) return false;
                s.name = w[1];
                s.addr = uint32_t(a);
                // A bss section gets the data flags; what sets it apart is this member. A kind
                // that is neither "code" nor "bss" is taken as data.
                s.bss = w[3] == "bss";
                s.flags = w[3] == "code" ? LMF_S_CODE : LMF_S_DATA;
                int64_t bank = 0, size = 0;
                if (!option(w, 4, "bank", &bank) || !option(w, 4, "size", &size)) return false;
                // The bank goes into bits 8 to 11 of the flags, so it is limited to 0 to 15:
                // bank=2 adds 0x200.
                s.flags |= uint32_t(bank & 0xF) << 8;
                s.size = uint32_t(size);
                m.sections.push_back(s);
            } else if (k == "bytes") {
                if (m.sections.empty()) return fail("bytes outside a section");
                Section& s = m.sections.back();
                std::vector<uint8_t> bytes;
                for (size_t i = 1; i < w.size(); ++i) {
                    // Bytes are written in hexadecimal without a prefix, so "10" is 16 here,
                    // unlike in the other numbers of the description.
                    if (!number("0x" + w[i], &a)) return false;
                    bytes.push_back(uint8_t(a));
                }
                // filled() is taken before this block is added, so it gives the offset of the new
                // block. In a section at 0x1000 without a bank, a first line of 4 bytes lands at
                // 0x1000 and the next line at 0x1004.
                s.blocks.push_back({s.full() + s.filled(), bytes});
            } else if (k == "file") {
                File f;
                if (!need(2)) return false;
                f.name = w[1];
                // -1 marks a missing option, because 0 is a meaningful kind.
                a = -1;
                if (!option(w, 2, "kind", &a)) return false;
                if (a >= 0) f.kind = uint16_t(a); // kind=0 hides the file's entries
                m.files.push_back(f);
            } else if (k == "struct" || k == "union" || k == "enum") {
                if (!inFile() || !need(3) || !number(w[2], &a)) return false;
                uint16_t kind = k == "struct"  ? LMF_T_STRUCT
                                : k == "union" ? LMF_T_UNION
                                               : LMF_T_ENUM;
                // The size is taken from the description and not worked out from the members;
                // typeSize and both writers rely on it.
                m.tags.push_back(Tag{kind, w[1], uint16_t(a), {}});
                m.files.back().items.push_back({I_TAG, m.tags.size() - 1});
                tag = &m.tags.back();
            } else if (k == "var") {
                Var v;
                if (!inFile() || !need(4) || !type(w[2], &v.type) || !number(w[3], &a))
                    return false;
                v.name = w[1];
                v.addr = uint32_t(a);
                v.isStatic = has(w, 4, "static");
                m.vars.push_back(v);
                m.files.back().items.push_back({I_VAR, m.vars.size() - 1});
            } else if (k == "func") {
                Func f;
                int64_t base = 1, close = 1, frame = 0, conv = 0, body = 0;
                if (!inFile() || !need(5) || !type(w[2], &f.ret) || !number(w[3], &a) ||
                    !number(w[4], &b) || !option(w, 5, "base", &base) ||
                    !option(w, 5, "close", &close) || !option(w, 5, "frame", &frame) ||
                    !option(w, 5, "conv", &conv) || !option(w, 5, "body", &body))
                    return false;
                // The code has to fit in four bits, as the COFF writer shifts it to bits 12 to 15
                // of the type word. A larger one would be cut off there.
                if (conv < 0 || conv > 15) return fail("frame convention above 15");
                f.conv = uint16_t(conv);
                f.bodyAt = uint32_t(body);
                f.name = w[1];
                f.addr = uint32_t(a);
                f.size = uint32_t(b);
                f.base = uint16_t(base);
                f.close = uint16_t(close);
                f.frame = uint16_t(frame);
                f.isStatic = has(w, 5, "static");
                f.body.start = f.addr;
                f.body.end = f.addr + f.size;
                m.funcs.push_back(f);
                m.files.back().items.push_back({I_FUNC, m.funcs.size() - 1});
                fn = &m.funcs.back();
                // Starts the scope stack with the body, so a "local" line before any "block" goes
                // to the function itself.
                blocks = {&fn->body};
            } else if (k == "label") {
                if (!inFile() || !need(3) || !number(w[2], &a)) return false;
                m.labels.push_back({w[1], uint32_t(a)});
                m.files.back().items.push_back({I_LABEL, m.labels.size() - 1});
            } else if (k == "endinclude") {
                if (!inFile()) return false;
                // Only the close mark is set. Pairing it with its include is left to
                // CoffWriter::range, so the order of the items matters.
                Range r{};
                r.close = true;
                m.ranges.push_back(r);
                m.files.back().items.push_back({I_RANGE, m.ranges.size() - 1});
            } else if (k == "include" || k == "macro") {
                Range r{};
                int64_t d1 = 0, d2 = 0;
                r.macro = k == "macro";
                // An include needs name, address, size and line; a macro also needs its first and
                // last definition line, which makes seven words with the keyword.
                if (!inFile() || !need(r.macro ? 7 : 5) || !number(w[2], &a) || !number(w[3], &b) ||
                    !number(w[4], &c))
                    return false;
                if (r.macro && (!number(w[5], &d1) || !number(w[6], &d2))) return false;
                r.name = w[1];
                r.addr = uint32_t(a);
                r.size = uint32_t(b);
                r.line = uint16_t(c);
                r.defFirst = uint16_t(d1);
                r.defLast = uint16_t(d2);
                r.open = !r.macro && w.size() > 5 && w[5] == "open";
                m.ranges.push_back(r);
                m.files.back().items.push_back({I_RANGE, m.ranges.size() - 1});
            } else {
                return fail("unknown item " + k);
            }
        }
        // A type or function still open at the end of the text is an error, reported with the
        // number of the last line.
        if (tag || fn) return fail("missing end");
        // The size option may ask for more than the bytes given, but a smaller size is raised to
        // cover them. CoffWriter::sectionOf depends on this: an address past size would belong to
        // no section.
        for (auto& s : m.sections)
            if (s.size < s.filled()) s.size = s.filled();
        return true;
    }
};

// Matches kind and name together, so a struct and a union may share a name. Null for a basic type
// and for a tag that the description does not define. The derivations play no part: a pointer to a
// struct finds the struct.
const Tag* findTag(const Model& m, const Type& t) {
    for (auto& g : m.tags)
        if (g.kind == t.base && g.name == t.tag) return &g;
    return nullptr;
}

// Size of a type from its derivation at index from on.
uint32_t typeSize(const Model& m, const Type& t, size_t from = 0) {
    if (from < t.der.size()) {
        if (t.der[from].kind == LMF_DT_PTR) return 2;
        return t.der[from].n * typeSize(m, t, from + 1);
    }
    if (const Tag* g = findTag(m, t)) return g->size;
    return lmfBasicSize(t.base, 0);
}

// ---- COFF writer ----
class CoffWriter {
  public:
    // The first four bytes of the string table hold its length, filled in at the end. Reserving
    // them here makes the first string start at offset 4, as offsets count from the start of the
    // table.
    CoffWriter(const Model& m) : m_(m), big_(m.big) { strings_.resize(4); }
    std::vector<uint8_t> write();

  private:
    const Model& m_;
    bool big_;
    // Symbols and auxiliary entries share this list, so the position of a slot is also the symbol
    // index that other entries refer to. Nothing may be inserted or removed once an index has been
    // taken.
    std::vector<std::vector<uint8_t>> slots_; // 20 bytes each
    std::vector<char> strings_;
    std::map<std::string, uint32_t> tagIndex_;
    std::vector<std::pair<size_t, std::string>> tagFixups_; // slot (aux), tag key
    std::vector<std::pair<size_t, const Range*>> open_;     // nesting includes
    std::vector<uint32_t> linePtr_;                         // per function

    // Must give the same text as the key that tagEntries builds from kind and name, or the fixups
    // in write() would not find the tag.
    static std::string key(const Type& t) { return std::to_string(t.base) + ":" + t.tag; }
    uint32_t addString(const std::string& s) {
        uint32_t off = uint32_t(strings_.size());
        strings_.insert(strings_.end(), s.begin(), s.end());
        strings_.push_back(0);
        return off;
    }
    // A name that fits is stored in place, without a terminator when it fills the field:
    // "_counter" takes all of 8 bytes. "_counters" goes to the string table instead, and the field
    // then holds four zero bytes and the offset.
    void putName(char* field, size_t width, const std::string& name) {
        memset(field, 0, width);
        if (name.size() <= width) {
            memcpy(field, name.data(), name.size());
        } else {
            uint8_t off[4];
            lmfPut32(off, big_, addString(name));
            memcpy(field + 4, off, 4);
        }
    }
    // Sections are numbered from 1. The address includes the bank, and the end of a section is
    // exclusive. An address in no section gives -1, the number that members, arguments and frame
    // locals get as well.
    int16_t sectionOf(uint32_t addr) const {
        for (size_t i = 0; i < m_.sections.size(); ++i) {
            const Section& s = m_.sections[i];
            if (addr >= s.full() && addr < s.full() + s.size) return int16_t(i + 1);
        }
        return -1;
    }
    // Appends one symbol and returns its index. The caller must follow it with as many auxiliary
    // entries as the aux argument says, because the count is what tells them from symbols.
    size_t sym(const std::string& name, uint32_t value, int16_t sect, uint16_t type, uint8_t cls,
               uint8_t aux, uint16_t derived) {
        LmfSymEntry e{};
        putName(e.name, 8, name);
        e.value = value;
        e.section = sect;
        e.type = type;
        e.sclass = cls;
        e.auxCount = aux;
        e.derived = derived;
        slots_.emplace_back(20);
        lmfPut(slots_.back().data(), big_, e);
        return slots_.size() - 1;
    }
    template <class A> size_t aux(const A& a) {
        slots_.emplace_back(20);
        lmfPut(slots_.back().data(), big_, a);
        return slots_.size() - 1;
    }
    // The outermost derivation takes the lowest two bits: an array of pointers gives LMF_DT_ARRAY
    // | LMF_DT_PTR << 2. A shift of 1 leaves the lowest pair free, which function() fills with
    // LMF_DT_FUNC so that the return type's own derivations come after it.
    static uint16_t derivedWord(const std::vector<Der>& der, size_t shift = 0) {
        uint16_t w = 0;
        for (size_t i = 0; i < der.size() && i + shift < 8; ++i)
            w |= uint16_t(der[i].kind << (2 * (i + shift)));
        return w;
    }
    // A pointer to a defined struct needs the entry too, as it is the entry that carries the index
    // of the tag.
    bool needsAux(const Type& t) const {
        return findTag(m_, t) || std::any_of(t.der.begin(), t.der.end(),
                                             [](const Der& d) { return d.kind == LMF_DT_ARRAY; });
    }
    // A typed symbol with its auxiliary entry when the type needs one.
    void typed(const std::string& name, uint32_t value, int16_t sect, const Type& t, uint8_t cls,
               int bits = 0) {
        bool withAux = needsAux(t) || bits;
        sym(name, value, sect, t.base, cls, withAux ? 1 : 0, derivedWord(t.der));
        if (!withAux) return;
        LmfAuxVar a{};
        // For a bit field this is its width in bits, otherwise the size of the type in bytes.
        a.size = bits ? uint16_t(bits) : uint16_t(typeSize(m_, t));
        // Keeps the first four array dimensions, outermost first, and passes over pointers:
        // "[2]*[5]int" gives 2 and 5.
        size_t d = 0;
        for (auto& x : t.der)
            if (x.kind == LMF_DT_ARRAY && d < 4) a.dims[d++] = x.n;
        size_t slot = aux(a);
        // The tag may come later in the table, or in a later file, so its index may not be known
        // yet. The slot is noted here and patched in write().
        if (findTag(m_, t)) tagFixups_.push_back({slot, key(t)});
    }
    void locals(const std::vector<Local>& ls) {
        for (auto& l : ls) {
            uint8_t cls = l.where == 1 ? LMF_C_REG : l.where == 2 ? LMF_C_STAT : LMF_C_AUTO;
            // The value of a static local is an address and gets the section that holds it; an
            // offset or register has none.
            typed(l.name, uint32_t(l.value), l.where == 2 ? sectionOf(uint32_t(l.value)) : -1,
                  l.type, cls);
        }
    }
    // Writes the locals of the block itself, but no marks around them: the caller writes .bb and
    // .eb, and for the body function() writes .bf and .ef.
    void block(const Block& b) {
        locals(b.locals);
        for (auto& in : b.inner) {
            sym(".bb", in.start, sectionOf(in.start), 0, LMF_C_BLOCK, 0, 0);
            block(in);
            // The end is one past the last byte, so for a block that ends with its section it
            // would lie outside it. The section is therefore looked up by the start.
            sym(".eb", in.end, sectionOf(in.start), 0, LMF_C_BLOCK, 0, 0);
        }
    }
    void tagEntries(const Tag& g) {
        uint8_t cls = g.kind == LMF_T_STRUCT  ? LMF_C_STRTAG
                      : g.kind == LMF_T_UNION ? LMF_C_UNTAG
                                              : LMF_C_ENTAG;
        // Taken before the tag's symbol is added, so this is the index of that symbol.
        tagIndex_[std::to_string(g.kind) + ":" + g.name] = uint32_t(slots_.size());
        size_t first = slots_.size();
        sym(g.name, 0, -2, g.kind, cls, 1, 0);
        LmfAuxVar a{};
        a.size = g.size;
        aux(a);
        for (auto& mb : g.members) {
            if (g.kind == LMF_T_ENUM)
                sym(mb.name, uint32_t(mb.value), -1, LMF_T_MOE, LMF_C_MOE, 0, 0);
            else if (mb.bitPos >= 0)
                typed(mb.name, uint32_t(mb.bitPos), -1, mb.type, LMF_C_FIELD, mb.bits);
            else
                typed(mb.name, mb.offset, -1, mb.type,
                      g.kind == LMF_T_STRUCT ? LMF_C_MOS : LMF_C_MOU);
        }
        sym(".eos", g.size, -1, 0, LMF_C_EOS, 1, 0);
        LmfAuxVar e{};
        // Leads from the closing .eos back to the symbol of the tag.
        e.tagIndex = uint32_t(first);
        e.size = g.size;
        aux(e);
    }
    // Writes the function symbol, .bf, the arguments, the body and .ef, in this order. It reads
    // linePtr_, so write() must have laid out the line entries before. fi is the index in the
    // model's function list, which is the order in which linePtr_ was filled.
    void function(const Func& f, size_t fi) {
        size_t fslot = sym("_" + f.name, f.addr, sectionOf(f.addr),
                           uint16_t(f.ret.base | f.conv << 12),
                           f.isStatic ? LMF_C_STAT : LMF_C_EXT, 1,
                           uint16_t(LMF_DT_FUNC | derivedWord(f.ret.der, 1)));
        LmfAuxFunc fa{};
        fa.size = f.size;
        fa.linePtr = linePtr_[fi];
        // Stored now to hold the place; the index of the symbol after the function is known only
        // once everything in between is written, and the entry is then encoded a second time over
        // the same slot. The tag index noted below is patched later still, in write(), so the
        // second encoding does not wipe it.
        size_t faSlot = aux(fa);
        if (findTag(m_, f.ret)) tagFixups_.push_back({faSlot, key(f.ret)});
        sym(".bf", f.bodyAt ? f.bodyAt : f.addr, sectionOf(f.addr), 0, LMF_C_FCN, 1, 0);
        LmfAuxBf bf{};
        bf.baseLine = f.base;
        bf.frameSize = f.frame;
        aux(bf);
        for (auto& a : f.args)
            typed(a.name, uint32_t(a.value), -1, a.type, a.where == 1 ? LMF_C_REGPARM : LMF_C_ARG);
        block(f.body);
        // The address of the last byte: a function at 0x100 of size 0x20 has its .ef at 0x11F.
        // With size 0 there is no last byte, and the start is used.
        uint32_t epilogue = f.size ? f.addr + f.size - 1 : f.addr;
        sym(".ef", epilogue, sectionOf(f.addr), 0, LMF_C_FCN, 1, 0);
        LmfAuxBf ef{};
        // Relative to the first line, which counts as 1: base 10 and close 14 give 5.
        ef.baseLine = uint16_t(f.close - f.base + 1);
        aux(ef);
        fa.endIndex = uint32_t(slots_.size());
        lmfPut(slots_[faSlot].data(), big_, fa);
        (void)fslot;
    }
    void fileAux(const std::string& name) {
        LmfAuxFile a{};
        putName(a.name, 14, name);
        aux(a);
    }
    // Writes a start symbol and, for a range that does not nest, its .ere at once. An include
    // marked open keeps its start on a stack until the matching close, so includes inside it are
    // closed first.
    void range(const Range& r) {
        if (r.close) {
            // A close without an open include is ignored and adds no symbol.
            if (open_.empty()) return;
            const Range& o = *open_.back().second;
            sym(".ere", o.addr + o.size, sectionOf(o.addr), 0, LMF_C_ENDRANGE, 1, 0);
            LmfAuxRange e{};
            e.index = uint32_t(open_.back().first);
            aux(e);
            open_.pop_back();
            return;
        }
        size_t first = slots_.size();
        LmfAuxRange a{};
        a.line = r.line;
        a.size = uint16_t(r.size);
        if (r.macro) {
            a.defFirst = r.defFirst;
            a.defLast = r.defLast;
            sym(r.name, r.addr, sectionOf(r.addr), 0, LMF_C_MACRO, 1, 0);
            aux(a);
        } else {
            // Two auxiliary entries follow: the range itself and the file name, which has an entry
            // of its own because it may need its wider name field.
            sym(".inc", r.addr, sectionOf(r.addr), 0, LMF_C_INCL, 2, 0);
            aux(a);
            fileAux(r.name);
        }
        if (r.open) {
            open_.push_back({first, &r});
            return;
        }
        sym(".ere", r.addr + r.size, sectionOf(r.addr), 0, LMF_C_ENDRANGE, 1, 0);
        LmfAuxRange e{};
        e.index = uint32_t(first);
        aux(e);
    }
};

// First fixes the offsets of headers, blocks, raw bytes and line entries, then builds the symbols,
// then the section headers, and only then allocates the image. The symbols need the line offsets,
// and the size of the image needs the final string table.
std::vector<uint8_t> CoffWriter::write() {
    const size_t nsec = m_.sections.size();
    uint32_t pos = 20 + 20 + uint32_t(52 * nsec);
    const uint32_t infoOff = pos;
    pos += 48;
    std::vector<uint32_t> blockOff(nsec), rawOff(nsec);
    for (size_t i = 0; i < nsec; ++i) {
        const Section& s = m_.sections[i];
        blockOff[i] = s.blocks.empty() ? 0 : pos;
        pos += uint32_t(12 * s.blocks.size());
        rawOff[i] = s.bss || s.blocks.empty() ? 0 : pos;
        pos += s.filled();
    }
    // Line runs: the function's own entry, its lines, and one closing entry
    // of line 0 after the last run.
    const uint32_t lineOff = pos;
    // Each function takes one entry of 8 bytes for itself and one for each line: with 3 lines it
    // takes 32 bytes. The loop that writes the entries must step in the same way, or the pointers
    // stored here would miss their runs.
    for (auto& f : m_.funcs) {
        linePtr_.push_back(pos);
        pos += uint32_t(8 * (1 + f.lines.size()));
    }
    // Room for the closing entry. No code fills it in: the image starts out as zeros, which is the
    // content it needs.
    pos += m_.funcs.empty() ? 0 : 8;
    const uint32_t symOff = pos;

    // Symbol table.
    std::vector<size_t> fileSlots;
    for (auto& f : m_.files) {
        fileSlots.push_back(sym(".file", 0, -2, f.kind, LMF_C_FILE, 1, 0));
        fileAux(f.name);
        for (auto& [kind, idx] : f.items) {
            switch (kind) {
            case I_TAG:
                tagEntries(m_.tags[idx]);
                break;
            case I_VAR: {
                // Global data follows all files, as linkers place it.
                const Var& v = m_.vars[idx];
                // A static variable stays among the symbols of its own file; the others follow
                // after the loop.
                if (v.isStatic) typed("_" + v.name, v.addr, sectionOf(v.addr), v.type, LMF_C_STAT);
                break;
            }
            case I_FUNC:
                function(m_.funcs[idx], idx);
                break;
            case I_LABEL:
                sym(m_.labels[idx].name, m_.labels[idx].addr, sectionOf(m_.labels[idx].addr), 0,
                    LMF_C_LABEL, 0, 0);
                break;
            case I_RANGE:
                range(m_.ranges[idx]);
                break;
            }
        }
    }
    for (auto& v : m_.vars)
        if (!v.isStatic) typed("_" + v.name, v.addr, sectionOf(v.addr), v.type, LMF_C_EXT);
    // Chains the .file symbols: each one's value, at byte 8 behind the name, is set to the index
    // of the next, and the last gets 0.
    for (size_t i = 0; i < fileSlots.size(); ++i) {
        uint32_t next = i + 1 < fileSlots.size() ? uint32_t(fileSlots[i + 1]) : 0;
        lmfPut32(slots_[fileSlots[i]].data() + 8, big_, next);
    }
    // All tags have their index by now, so references to later types resolve as well. The tag
    // index is the first field of the auxiliary entry, in those of functions and variables alike.
    for (auto& [slot, k] : tagFixups_) {
        auto it = tagIndex_.find(k);
        if (it != tagIndex_.end()) lmfPut32(slots_[slot].data(), big_, it->second);
    }
    uint32_t strSize = uint32_t(strings_.size());
    lmfPut32(reinterpret_cast<uint8_t*>(strings_.data()), big_, strSize);

    // Sections (names may add strings, so they come after the symbols'
    // strings are placed; their offsets are taken here).
    std::vector<LmfSectHeader> heads(nsec);
    for (size_t i = 0; i < nsec; ++i) {
        const Section& s = m_.sections[i];
        LmfSectHeader& h = heads[i];
        h = LmfSectHeader{};
        putName(h.name, 8, s.name);
        h.addr = h.addr2 = s.addr;
        h.size = s.size;
        h.blockOffset = blockOff[i];
        h.rawOffset = rawOff[i];
        h.blockCount = uint16_t(s.blocks.size());
        h.flags = s.flags;
    }
    // Taken again because a long section name may have added strings. The length includes its own
    // four bytes, so an empty table has length 4.
    strSize = uint32_t(strings_.size());
    lmfPut32(reinterpret_cast<uint8_t*>(strings_.data()), big_, strSize);

    std::vector<uint8_t> out(symOff + 20 * slots_.size() + strings_.size());
    LmfFileHeader fh{LMF_MAGIC, uint16_t(nsec), 0, symOff, uint32_t(slots_.size()), 20, m_.flags};
    lmfPut(out.data(), big_, fh);
    LmfOptHeader oh{m_.chip, m_.program, m_.version, 0, 0, infoOff};
    lmfPut(out.data() + 20, big_, oh);
    for (size_t i = 0; i < nsec; ++i) {
        lmfPut(out.data() + 40 + 52 * i, big_, heads[i]);
        uint32_t at = blockOff[i];
        uint32_t raw = rawOff[i];
        for (auto& [addr, bytes] : m_.sections[i].blocks) {
            // Blocks are kept with the bank in the address, and the file wants them without it,
            // like the section header: 0x21000 in bank 2 is written as 0x1000.
            LmfBlock b{addr - (m_.sections[i].bank() << 16), 0, uint32_t(bytes.size())};
            lmfPut(out.data() + at, big_, b);
            at += 12;
            if (raw) std::copy(bytes.begin(), bytes.end(), out.begin() + raw);
            raw += uint32_t(bytes.size());
        }
    }
    lmfPut(out.data() + infoOff, big_, m_.info);
    uint32_t at = lineOff;
    for (auto& f : m_.funcs) {
        lmfPut(out.data() + at, big_, LmfLineEntry{f.addr, 0, 0});
        at += 8;
        for (auto& l : f.lines) {
            lmfPut(out.data() + at, big_,
                   LmfLineEntry{l.addr, uint16_t(l.line - f.base + 1), l.kind});
            at += 8;
        }
    }
    for (size_t i = 0; i < slots_.size(); ++i)
        std::copy(slots_[i].begin(), slots_[i].end(), out.begin() + symOff + 20 * i);
    std::copy(strings_.begin(), strings_.end(), out.begin() + symOff + 20 * slots_.size());
    return out;
}

// ---- Record-stream writer ----
class StreamWriter {
  public:
    explicit StreamWriter(const Model& m) : m_(m) {}
    std::vector<uint8_t> write();

  private:
    const Model& m_;
    std::vector<uint8_t> o_;
    // Types already defined, by base, tag and derivations. A type that is used again gets its old
    // index and no second record.
    std::map<std::string, int16_t> types_;
    int16_t next_ = LMF_J_FIRST;

    void u8(unsigned v) { o_.push_back(uint8_t(v)); }
    void u16(unsigned v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    // One length byte, then the characters without a terminator. The length must fit in the byte,
    // so a longer name is cut to 255.
    void name(const std::string& s) {
        size_t n = std::min<size_t>(s.size(), 255);
        u8(unsigned(n));
        o_.insert(o_.end(), s.begin(), s.begin() + long(n));
    }
    // The indexes of the basic types, which need no record. Bases not listed give 0, among them a
    // struct or union whose tag is not defined.
    static int16_t predefined(uint16_t base) {
        switch (base) {
        case LMF_T_UCHAR:
            return 1;
        case LMF_T_CHAR:
            return 2;
        case LMF_T_USHORT:
            return 3;
        case LMF_T_SHORT:
            return 4;
        case LMF_T_UINT:
            return 5;
        case LMF_T_ENUM: // the stream has no enumeration types
        case LMF_T_INT:
            return 6;
        case LMF_T_ULONG:
            return 7;
        case LMF_T_LONG:
            return 8;
        case LMF_T_FLOAT:
            return 9;
        case LMF_T_DOUBLE:
            return 10;
        case LMF_T_LDOUBLE:
            return 11;
        case LMF_T_VOID:
            return 12;
        default:
            return 0;
        }
    }
    // The type index of t from derivation from on, defining what it needs.
    int16_t type(const Type& t, size_t from = 0) {
        // The key covers the derivations from "from" on, so the element type of an array shares
        // its entry with the same type used directly.
        std::string k = std::to_string(t.base) + ":" + t.tag;
        for (size_t i = from; i < t.der.size(); ++i)
            k += t.der[i].kind == LMF_DT_PTR ? "*" : "[" + std::to_string(t.der[i].n) + "]";
        auto it = types_.find(k);
        if (it != types_.end()) return it->second;
        // No derivations are left: this is a basic type, an enumeration or a struct or union.
        if (from == t.der.size()) {
            const Tag* g = findTag(m_, t);
            if (!g || g->kind == LMF_T_ENUM) return predefined(t.base);
            // The index is taken before the members' types, so that a member
            // pointing to its own struct refers to it.
            int16_t idx = types_[k] = next_++;
            // The member types are settled before the struct's own record is begun, since each may
            // add records to the buffer. A member that points to its own struct therefore writes a
            // pointer record that names the struct's index ahead of the struct's record.
            std::vector<int16_t> mt;
            for (auto& mb : g->members)
                mt.push_back(type(mb.type));
            u8(LMF_R_TYPE);
            u16(uint16_t(idx));
            u8(g->kind == LMF_T_STRUCT ? LMF_J_STRUCT : LMF_J_UNION);
            name(g->name);
            u32(g->size);
            u16(unsigned(g->members.size()));
            for (size_t i = 0; i < g->members.size(); ++i) {
                // Only structs store an offset for each member. A bit field gives the byte in
                // which it starts: bit position 11 gives 1.
                if (g->kind == LMF_T_STRUCT)
                    u32(g->members[i].bitPos >= 0 ? uint32_t(g->members[i].bitPos / 8)
                                                  : g->members[i].offset);
                name(g->members[i].name);
                u16(uint16_t(mt[i]));
            }
            return idx;
        }
        // The inner type first, so that its record is complete before this one begins.
        int16_t inner = type(t, from + 1);
        int16_t idx = types_[k] = next_++;
        u8(LMF_R_TYPE);
        u16(uint16_t(idx));
        if (t.der[from].kind == LMF_DT_PTR) {
            u8(LMF_J_PTR);
            u16(uint16_t(inner));
        } else {
            u8(LMF_J_ARRAY);
            u16(uint16_t(inner));
            // The size of the whole array in bytes, then the count: "[3]*char" gives 6 and 3.
            u32(typeSize(m_, t, from));
            u16(t.der[from].n);
        }
        return idx;
    }
    // Function types are not looked up in the table, so each function gets an index of its own
    // even when the signatures agree. Argument and return types are resolved before the record
    // begins, for they may write records.
    int16_t funcType(const Func& f) {
        std::vector<int16_t> at;
        for (auto& a : f.args)
            at.push_back(type(a.type));
        int16_t ret = type(f.ret);
        int16_t idx = next_++;
        u8(LMF_R_TYPE);
        u16(uint16_t(idx));
        u8(LMF_J_FUNC);
        u16(uint16_t(ret));
        u8(unsigned(at.size()));
        u8(unsigned(at.size()));
        for (int16_t x : at)
            u16(uint16_t(x));
        return idx;
    }
    // The name goes out as it stands, without the underscore that the COFF writer puts in front of
    // functions and variables.
    void pub(const std::string& n, uint32_t value, int16_t t, bool isStatic) {
        u8(LMF_R_PUB);
        u8(isStatic ? 3 : 1);
        u16(0);
        u32(value);
        name(n);
        u16(uint16_t(t));
        name("");
    }
    // The types in ts go with the locals in ls by position. They are passed in ready made because
    // resolving one here could put a type record in the middle of the function record.
    void localEntries(const std::vector<Local>& ls, const std::vector<int16_t>& ts, bool args) {
        for (size_t i = 0; i < ls.size(); ++i) {
            const Local& l = ls[i];
            // Registers have two codes, 1 for an argument and 8 for a local; frame entries are 7
            // and static ones 2.
            u8(l.where == 0 ? 7 : l.where == 1 ? (args ? 1 : 8) : 2);
            u16(0);
            u32(uint32_t(l.value));
            name(l.name);
            u16(uint16_t(ts[i]));
        }
    }
    std::vector<int16_t> types(const std::vector<Local>& ls) {
        std::vector<int16_t> r;
        for (auto& l : ls)
            r.push_back(type(l.type));
        return r;
    }
    void data(uint32_t from, uint32_t to, std::vector<bool>* done);
    void block(const Block& b, const Func& f, uint32_t* cur, std::vector<bool>* done,
               const std::vector<std::vector<int16_t>>& blockTypes, size_t* bi);
};

// Bytes of [from, to) from the sections, in '9' records of up to 255 bytes.
void StreamWriter::data(uint32_t from, uint32_t to, std::vector<bool>* done) {
    std::vector<uint8_t> buf;
    for (uint32_t a = from; a < to; ++a) {
        uint8_t v = 0;
        for (auto& s : m_.sections)
            for (auto& [addr, bytes] : s.blocks)
                if (a >= addr && a < addr + bytes.size()) v = bytes[a - addr];
        // A function may reach past the last block, and done ends there.
        if (a < done->size()) (*done)[a] = true;
        buf.push_back(v);
        if (buf.size() == 255 || a + 1 == to) {
            u8(LMF_R_DATA);
            u8(unsigned(buf.size()));
            o_.insert(o_.end(), buf.begin(), buf.end());
            buf.clear();
        }
    }
}

// Interleaves code bytes, line records and nested blocks by address. cur is the address up to
// which bytes are out, and bi the next entry of blockTypes; both are shared through the recursion.
// The types must be listed in the order in which this method meets the blocks, which is that of
// collect().
void StreamWriter::block(const Block& b, const Func& f, uint32_t* cur, std::vector<bool>* done,
                         const std::vector<std::vector<int16_t>>& blockTypes, size_t* bi) {
    // Puts out everything from cur to addr. For a function at 0x100 of size 8 with lines at 0x100
    // and 0x104: the first line record, 4 bytes, the second line record, 4 bytes. A line at addr
    // itself is left for the next call, so it lands behind the block record written there.
    auto upTo = [&](uint32_t addr) {
        for (auto& l : f.lines) {
            if (l.addr < *cur || l.addr >= addr) continue;
            data(*cur, l.addr, done);
            *cur = l.addr;
            u8(LMF_R_LINE);
            u16(l.line);
            u16(0);
            u16(l.line);
            u16(0);
            u8(l.kind);
        }
        // The bytes after the last line. cur is then raised but not lowered, so an address behind
        // it puts nothing out twice.
        if (addr > *cur) data(*cur, addr, done);
        *cur = std::max(*cur, addr);
    };
    for (auto& in : b.inner) {
        upTo(in.start);
        const auto& ts = blockTypes[(*bi)++];
        u8(LMF_R_BLOCK);
        u16(unsigned(in.locals.size()));
        localEntries(in.locals, ts, false);
        block(in, f, cur, done, blockTypes, bi);
        upTo(in.end);
        u8(LMF_R_BLKEND);
    }
    // Compares addresses, not contents: only the outermost call sees the body itself. It puts out
    // the rest of the function and the end of its block; for the nested ones the caller has done
    // so in the loop above.
    if (&b == &f.body) {
        upTo(f.addr + f.size);
        u8(LMF_R_BLKEND);
    }
}

// Lists the nested blocks, a parent before its children, without b itself. StreamWriter::block
// counts through the types in this same order, so the two must be changed together.
void collect(const Block& b, std::vector<const Block*>* out) {
    for (auto& in : b.inner) {
        out->push_back(&in);
        collect(in, out);
    }
}

std::vector<uint8_t> StreamWriter::write() {
    // One past the highest byte given. done has one flag for each address below it, so its size
    // follows the highest address and not the number of bytes.
    uint32_t top = 0;
    for (auto& s : m_.sections)
        for (auto& [addr, bytes] : s.blocks)
            top = std::max(top, uint32_t(addr + bytes.size()));
    std::vector<bool> done(top, false);
    u8(LMF_R_VER);
    u8(1);
    u8(0);
    u8(0);
    u8(LMF_R_O);
    u8(0);
    u8(0);
    u8(LMF_R_OBJ1);
    u8(0);
    u8(0);
    u8(0x10); // extended model
    u8(0);
    u8(0);
    u8(0);
    name("main");
    for (auto& f : m_.files) {
        // The file's type records come ahead of its 'F' record.
        std::map<size_t, int16_t> ft;
        for (auto& [kind, idx] : f.items) {
            if (kind == I_VAR) type(m_.vars[idx].type);
            if (kind != I_FUNC) continue;
            const Func& fn = m_.funcs[idx];
            // Kept for the public record below, because a second call of funcType would define a
            // new type.
            ft[idx] = funcType(fn);
            // Starts with the body, which collect() leaves out, so that the types of its locals
            // are defined here as well.
            std::vector<const Block*> inner{&fn.body};
            collect(fn.body, &inner);
            for (auto* b : inner)
                types(b->locals);
        }
        u8(LMF_R_FILE);
        u16(0);
        name(f.name);
        for (auto& [kind, idx] : f.items) {
            if (kind == I_VAR)
                pub(m_.vars[idx].name, m_.vars[idx].addr, type(m_.vars[idx].type),
                    m_.vars[idx].isStatic);
            if (kind == I_FUNC)
                pub(m_.funcs[idx].name, m_.funcs[idx].addr, ft[idx], m_.funcs[idx].isStatic);
            if (kind == I_LABEL) pub(m_.labels[idx].name, m_.labels[idx].addr, 0, false);
        }
        // The types used from here on were all defined in the first loop, so type() finds them in
        // the table and no type record falls between those of a function.
        for (auto& [kind, idx] : f.items) {
            if (kind != I_FUNC) continue;
            const Func& fn = m_.funcs[idx];
            // Without the body this time: bt has to match the nested blocks that block() counts,
            // and the locals of the body are written with the arguments.
            std::vector<const Block*> inner;
            collect(fn.body, &inner);
            std::vector<int16_t> at = types(fn.args), lt = types(fn.body.locals);
            std::vector<std::vector<int16_t>> bt;
            for (auto* b : inner)
                bt.push_back(types(b->locals));
            u8(LMF_R_SECT);
            u8(0);
            u32(fn.addr);
            u8(LMF_R_FUNC);
            name(fn.name);
            u16(0);
            u16(0);
            u16(fn.close);
            u16(0);
            u16(unsigned(fn.args.size() + fn.body.locals.size()));
            localEntries(fn.args, at, true);
            localEntries(fn.body.locals, lt, false);
            uint32_t cur = fn.addr;
            size_t bi = 0;
            block(fn.body, fn, &cur, &done, bt, &bi);
        }
    }
    // Bytes outside the functions, one section record per run.
    auto inBlock = [&](uint32_t a) {
        for (auto& s : m_.sections)
            for (auto& [addr, bytes] : s.blocks)
                if (a >= addr && a < addr + bytes.size()) return true;
        return false;
    };
    // Walks the addresses and gathers runs that are in a block and not yet put out. With bytes at
    // 0x100 to 0x10F and a function over 0x104 to 0x107, the runs are 0x100 to 0x103 and 0x108 to
    // 0x10F.
    for (uint32_t a = 0; a < top;) {
        if (done[a] || !inBlock(a)) {
            ++a;
            continue;
        }
        uint32_t e = a;
        while (e < top && !done[e] && inBlock(e))
            ++e;
        u8(LMF_R_SECT);
        u8(0);
        u32(a);
        data(a, e, &done);
        a = e;
    }
    u8(LMF_R_END);
    u16(0);
    u8(LMF_R_EOF);
    return o_;
}

} // namespace

// On success the caller owns *model and releases it with LmfGenFree. On failure the partly built
// model is dropped and *model is not touched; error may be null when the message is not wanted.
bool LmfGenParse(const std::string& text, void** model, std::string* error) {
    auto m = std::make_unique<Model>();
    // The values that an info line without options would give, for descriptions that have none.
    m->info.naming = 1;
    m->info.capValue = 1;
    Parser p(*m);
    if (!p.run(text)) {
        if (error) *error = p.err;
        return false;
    }
    *model = m.release();
    return true;
}

// The pointer must be one from LmfGenParse, since the cast cannot check it. Null does nothing.
void LmfGenFree(void* model) {
    delete static_cast<Model*>(model);
}

// Leaves the model unchanged and makes a new writer for each call, so one parsed model can be
// written in both formats.
std::vector<uint8_t> LmfGenWrite(const void* model, bool stream) {
    const Model& m = *static_cast<const Model*>(model);
    if (stream) return StreamWriter(m).write();
    return CoffWriter(m).write();
}

// Parses, writes and frees in one go. *out is assigned only when the parse succeeded.
bool LmfGenBuild(const std::string& text, bool stream, std::vector<uint8_t>* out,
                 std::string* error) {
    void* m = nullptr;
    if (!LmfGenParse(text, &m, error)) return false;
    *out = LmfGenWrite(m, stream);
    LmfGenFree(m);
    return true;
}
