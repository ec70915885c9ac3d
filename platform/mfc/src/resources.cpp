// Resource texts compiled into the program: string tables and the other
// kinds, found by kind and name or number.
#include "mfcinternal.h"

#include "restext.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Head of a list linked through the files' own next fields, newest first.
const MvxResourceFile* g_files = nullptr;
int g_lang = 0;

struct Index {
    bool built = false;
    std::map<UINT, std::string> strings[2];
    std::map<std::string, std::string> items; // "KIND name" -> text
};
// Created on first use and not destroyed, so it can serve static initialisers and exit code in
// whatever order they run.
Index& index() {
    static auto* i = new Index;
    return *i;
}

// Must give the same form as the keys made in build(): number 128 becomes "DIALOG 128", and a text
// that spells it 0x80 gets the same key.
std::string keyOf(const char* kind, LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return std::string(kind) + " " + std::to_string(reinterpret_cast<uintptr_t>(name));
    return std::string(kind) + " " + name;
}

// Parses the listed files on the first lookup after a change. Files are read newest first and a
// later entry overwrites, so for a duplicate key the file added earliest wins.
void build() {
    Index& ix = index();
    if (ix.built) return;
    ix.built = true;
    for (const MvxResourceFile* f = g_files; f; f = f->next) {
        MvxResText t(f->text, f->name);
        MvxResToken tok;
        while (t.next(tok)) {
            if (tok.kind != MvxResToken::Word) continue;
            if (tok.text == "STRINGTABLE") {
                MvxResToken lang;
                t.next(lang);
                // A language word other than JP goes to table 0.
                int l = lang.text == "JP" ? 1 : 0;
                MvxResToken id, s;
                while (t.next(id) && id.text != "END") {
                    t.next(s);
                    ix.strings[l][static_cast<UINT>(id.number)] = s.text;
                }
                continue;
            }
            // Any other kind: KIND name-or-number ... END, nested blocks
            // counted, kept as text for its reader.
            MvxResToken name;
            t.next(name);
            size_t from = t.offset();
            // skipBlock answers the offset of END, so the stored body runs from behind the name up
            // to END without including it.
            size_t to = t.skipBlock();
            std::string key =
                tok.text + " " +
                (name.kind == MvxResToken::Number ? std::to_string(name.number) : name.text);
            ix.items[key] = std::string(f->text + from, to - from);
        }
    }
}

} // namespace

// The file is linked, not copied, and has to stay alive. Clearing the index also invalidates
// pointers that mvxFindResource gave out.
void MvxAddResources(MvxResourceFile* file) {
    file->next = g_files;
    g_files = file;
    index().built = false;
    index().strings[0].clear();
    index().strings[1].clear();
    index().items.clear();
}

void MvxSetResourceLanguage(int lang) {
    g_lang = lang == 1 ? 1 : 0;
}

int WINAPI LoadStringA(HINSTANCE, UINT id, LPSTR buf, int size) {
    if (!buf || size <= 0) return 0;
    build();
    auto& table = index().strings[g_lang];
    auto it = table.find(id);
    if (it == table.end()) {
        buf[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // Cuts to fit with the terminator: "Hello" into a buffer of 4 gives "Hel" and returns 3.
    size_t n = std::min(it->second.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buf, it->second.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

const std::string* mvxFindResource(const char* kind, LPCSTR name) {
    if (!name) return nullptr;
    build();
    auto it = index().items.find(keyOf(kind, name));
    return it == index().items.end() ? nullptr : &it->second;
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) {
    if (!mvxFindResource("ICON", name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    static std::mutex mx;
    static auto* handles = new std::map<std::string, uint32_t>;
    std::lock_guard<std::mutex> lk(mx);
    auto [it, added] = handles->emplace(keyOf("ICON", name), 0);
    // The size after insertion numbers the icons from 1, so 0 stays the null handle and a repeated
    // name gets its first handle back.
    if (added) it->second = static_cast<uint32_t>(handles->size());
    return HICON(it->second);
}
