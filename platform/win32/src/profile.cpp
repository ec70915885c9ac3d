// INI profiles with the Windows rules, on real text files. A rewrite keeps
// every line it does not change (comments, unknown lines, line endings).
#include "win32/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "textstore.h"

using namespace mvxw32;

namespace {

// Reads and edits INI files as lists of classified lines, with no parsed state kept between calls.
// A read goes through load, which finds the path and parses the text into an IniFile, then looks
// up entries and copies them out with putString or putList. A write goes through rewrite, which
// parses the file afresh inside rewriteTextFile, applies an edit function and writes the lines
// back only when the edit reports a change. The win.ini calls are the same functions with a fixed
// file name.
enum class Kind { Other, Section, Entry };

struct IniLine {
    // This alone is written back by format. The other fields are derived from it, so a changed
    // line must be built again with classify.
    std::string text; // as in the file, without its line ending
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // trimmed, quotes kept
    // Tells "key" from "key=", which both have an empty value.
    bool hasValue = false;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

IniLine classify(std::string text, bool inSection) {
    IniLine l;
    std::string_view t = trim(text);
    if (!t.empty() && t[0] == '[') {
        size_t e = t.find(']');
        l.kind = Kind::Section;
        // Text after the ']' is ignored, and a header without one takes the rest of the line:
        // "[abc] x" and "[abc" are both section abc.
        l.name = trim(t.substr(1, e == std::string_view::npos ? std::string_view::npos : e - 1));
    } else if (inSection && !t.empty() && t[0] != ';') {
        size_t eq = t.find('=');
        // Without '=' the whole line is the name. A line such as "=x" has no name and stays Other,
        // as do lines before the first header.
        l.name = trim(t.substr(0, eq));
        if (eq != std::string_view::npos) {
            l.value = trim(t.substr(eq + 1));
            l.hasValue = true;
        }
        if (!l.name.empty()) l.kind = Kind::Entry;
    }
    // Moved last, because t looks into text until name and value are copied.
    l.text = std::move(text);
    return l;
}

struct IniFile {
    std::vector<IniLine> lines;
    bool crlf = false;

    void parse(std::string_view text) {
        bool inSection = false;
        size_t i = 0;
        while (i < text.size()) {
            size_t e = text.find('\n', i);
            if (e == std::string_view::npos) e = text.size();
            std::string_view line = text.substr(i, e - i);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                // The first line decides for the whole file, and format then gives every line that
                // one ending.
                if (lines.empty()) crlf = true;
            }
            i = e + 1;
            lines.push_back(classify(std::string(line), inSection));
            if (lines.back().kind == Kind::Section) inSection = true;
        }
    }

    std::string format() const {
        std::string s;
        for (auto& l : lines)
            s += l.text + (crlf ? "\r\n" : "\n");
        return s;
    }

    bool isSection(size_t i, std::string_view app) const {
        return lines[i].kind == Kind::Section && sameName(lines[i].name, trim(app));
    }
    // End of the section whose header is at i: the next header or the end.
    size_t sectionEnd(size_t i) const {
        // Starts below the header at i, which would otherwise end its own section at once.
        for (++i; i < lines.size(); ++i)
            if (lines[i].kind == Kind::Section) break;
        return i;
    }
    size_t firstSection(std::string_view app) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (isSection(i, app)) return i;
        return lines.size();
    }
    // The entries of every section of that name, in file order.
    std::vector<size_t> entries(std::string_view app) const {
        // Sections that share a name read as one, which is why find searches this list and not a
        // single section.
        std::vector<size_t> out;
        for (size_t i = 0; i < lines.size(); ++i)
            if (isSection(i, app))
                for (size_t j = i + 1, e = sectionEnd(i); j < e; ++j)
                    if (lines[j].kind == Kind::Entry) out.push_back(j);
        return out;
    }
    // The first match in file order wins. The pointer is into lines and dies with the next insert
    // or erase.
    const IniLine* find(std::string_view app, std::string_view key) const {
        for (size_t i : entries(app))
            if (sameName(lines[i].name, trim(key))) return &lines[i];
        return nullptr;
    }

    void appendSection(std::string_view app) {
        // Puts one blank line before the new section, unless the file is empty or already ends in
        // a blank line.
        if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(IniLine{});
        lines.push_back(classify("[" + std::string(app) + "]", true));
    }
    // Removes every section of that name; true when one was there.
    bool eraseSections(std::string_view app, bool keepFirstHeader = false) {
        bool found = false;
        for (size_t i = 0; i < lines.size();) {
            if (!isSection(i, app)) {
                ++i;
                continue;
            }
            // With keepFirstHeader the first matching header survives without its lines, while
            // later sections of that name go entirely. After the erase, index from holds the next
            // header, so the scan resumes there.
            size_t from = keepFirstHeader && !found ? i + 1 : i;
            lines.erase(lines.begin() + long(from), lines.begin() + long(sectionEnd(i)));
            i = from;
            found = true;
        }
        return found;
    }
    bool eraseKey(std::string_view app, std::string_view key) {
        bool found = false;
        // The end of the section is computed again on each inner step, since every erase moves it.
        // All duplicates of the key go.
        for (size_t i = 0; i < lines.size(); ++i)
            if (isSection(i, app))
                for (size_t j = i + 1; j < sectionEnd(i);) {
                    if (lines[j].kind == Kind::Entry && sameName(lines[j].name, trim(key))) {
                        lines.erase(lines.begin() + long(j));
                        found = true;
                    } else {
                        ++j;
                    }
                }
        return found;
    }
    // Returns false when the line already reads exactly so, which spares the file a rewrite.
    bool setKey(std::string_view app, std::string_view key, std::string_view value) {
        if (const IniLine* old = find(app, key)) {
            IniLine& l = lines[size_t(old - lines.data())];
            // Keeps the spelling of the key in the file but drops blanks around '=': "Size = 1"
            // set to 2 becomes "Size=2".
            std::string text = l.name + "=" + std::string(value);
            if (l.text == text) return false;
            l = classify(std::move(text), true);
            return true;
        }
        size_t sec = firstSection(app);
        if (sec == lines.size()) {
            appendSection(app);
            sec = lines.size() - 1;
        }
        // A new key goes right after the section's last entry, ahead of trailing blanks and
        // comments. With the header at 3, entries at 4 and 5 and a blank at 6, it is inserted at
        // 6.
        size_t at = sec + 1;
        for (size_t j = sec + 1, e = sectionEnd(sec); j < e; ++j)
            if (lines[j].kind == Kind::Entry) at = j + 1;
        lines.insert(lines.begin() + long(at),
                     classify(std::string(key) + "=" + std::string(value), true));
        return true;
    }
};

// A bare name lies in the registry's folder; backslashes become slashes.
std::string profilePath(LPCSTR file, bool forWrite) {
    std::string name = file ? file : "win.ini";
    for (char& c : name)
        if (c == '\\') c = '/';
    // An empty name comes back as it is, and load and rewrite treat it as a failure.
    if (name.empty() || name.find('/') != std::string::npos) return name;
    std::string dir = registryFolder();
    if (forWrite) makeFolders(dir);
    return dir + "/" + name;
}

bool load(LPCSTR file, IniFile& f) {
    std::string text;
    bool exists = false;
    std::string path = profilePath(file, false);
    if (path.empty() || !readTextFile(path, text, &exists)) return false;
    // A missing file is not a failure: it reads as an empty one, and just the last error tells the
    // caller.
    if (!exists) SetLastError(ERROR_FILE_NOT_FOUND);
    f.parse(text);
    return true;
}

DWORD putString(std::string_view s, LPSTR ret, DWORD size) {
    // Needs size of at least 1, or size - 1 would wrap. The callers refuse 0 first.
    size_t n = std::min<size_t>(s.size(), size - 1);
    memcpy(ret, s.data(), n);
    ret[n] = '\0';
    return DWORD(n);
}

// Each item terminated and the list terminated once more; when it does not
// fit, the last item is cut and the list still ends in two terminators.
DWORD putList(const std::vector<std::string>& items, LPSTR ret, DWORD size) {
    std::string all;
    // Empty items are skipped, because an empty string would end the list early for the reader.
    for (auto& s : items)
        if (!s.empty()) all.append(s).push_back('\0');
    if (all.size() + 1 <= size) {
        // The string's own terminator serves as the second one. Items "a" and "bc" make 5
        // characters, need a size of 6 and return 5.
        memcpy(ret, all.c_str(), all.size() + 1);
        if (all.empty() && size > 1) ret[1] = '\0';
        return DWORD(all.size());
    }
    if (size < 2) {
        ret[0] = '\0';
        return 0;
    }
    // The same 5 characters with a size of 5 copy "a", its terminator and "b", then two
    // terminators, and return 3.
    memcpy(ret, all.data(), size - 2);
    ret[size - 2] = ret[size - 1] = '\0';
    return size - 2;
}

std::string_view unquoted(std::string_view v) {
    // Strips one pair of equal quotes; a lone quote or a mixed pair stays.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// A value as GetPrivateProfileString reads it; false when the key is absent.
bool readValue(LPCSTR app, LPCSTR key, LPCSTR file, std::string& out) {
    IniFile f;
    if (!load(file, f)) return false;
    const IniLine* l = f.find(app, key);
    if (!l) return false;
    out = unquoted(l->value);
    return true;
}

bool hasAny(std::string_view s, const char* chars) {
    return s.find_first_of(chars) != std::string_view::npos;
}

// Names and values that would read back as other lines are refused.
bool writable(LPCSTR app, LPCSTR key, LPCSTR value) {
    // A ']' would end the header early, and a line break would start a new line in the file.
    if (app && (hasAny(app, "\r\n]") || trim(app).empty())) return false;
    if (key) {
        std::string_view k = trim(key);
        // A key "a=b" would read back as key a, one that starts with '[' as a header, and one with
        // ';' as a comment.
        if (k.empty() || hasAny(k, "\r\n=") || k[0] == '[' || k[0] == ';') return false;
    }
    return !(value && hasAny(value, "\r\n"));
}

BOOL rewrite(LPCSTR file, const std::function<bool(IniFile&)>& edit) {
    std::string path = profilePath(file, true);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The parse happens inside the callback, where the file is locked, so that another writer's
    // change is not lost. An edit that changes nothing still ends in TRUE, as when the key to
    // delete is absent.
    DWORD err = rewriteTextFile(path, [&](std::string& text, bool) {
        IniFile f;
        f.parse(text);
        if (!edit(f)) return false;
        text = f.format();
        return true;
    });
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

// Keeps C++ exceptions from crossing the Windows-style interface; each caller names the value that
// means failure.
template <class R, class F> R guarded(R failed, F f) {
    try {
        return f();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failed;
    }
}

} // namespace

WINBASEAPI DWORD WINAPI GetPrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR ret,
                                                 DWORD size, LPCSTR file) {
    if (!ret || !size) return 0;
    *ret = '\0';
    return guarded<DWORD>(0, [&]() -> DWORD {
        IniFile f;
        // Without a section the result lists all section names, without a key the keys of the
        // section, and def is not used.
        if (!app || !key) {
            std::vector<std::string> names;
            if (load(file, f)) {
                if (!app) {
                    for (auto& l : f.lines)
                        if (l.kind == Kind::Section) names.push_back(l.name);
                } else {
                    for (size_t i : f.entries(app))
                        names.push_back(f.lines[i].name);
                }
            }
            return putList(names, ret, size);
        }
        std::string v;
        if (!readValue(app, key, file, v)) {
            std::string_view d = def ? def : "";
            // The default loses trailing blanks only; leading blanks and quotes stay.
            while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
                d.remove_suffix(1);
            v = d;
        }
        return putString(v, ret, size);
    });
}

// Only an absent or empty value gives def. "12abc" reads as 12 and "abc" as 0.
WINBASEAPI UINT WINAPI GetPrivateProfileIntA(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
    return guarded<UINT>(UINT(def), [&]() -> UINT {
        std::string v;
        if (!app || !key || !readValue(app, key, file, v) || v.empty()) return UINT(def);
        const char* p = v.c_str();
        bool neg = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        UINT n = 0;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) {
            // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' becomes 'f' -
            // 'a' + 10 = 15 and "0x1F" reads as 31.
            for (p += 2; isxdigit((unsigned char)*p); ++p)
                n = n * 16 + UINT(isdigit((unsigned char)*p) ? *p - '0' : (*p | 0x20) - 'a' + 10);
        } else {
            for (; isdigit((unsigned char)*p); ++p)
                n = n * 10 + UINT(*p - '0');
        }
        // A negative number wraps in the unsigned result: "-5" returns 4294967291, which is -5
        // again as an INT.
        return neg ? 0u - n : n;
    });
}

WINBASEAPI DWORD WINAPI GetPrivateProfileSectionA(LPCSTR app, LPSTR ret, DWORD size, LPCSTR file) {
    if (!ret || !size) return 0;
    *ret = '\0';
    return guarded<DWORD>(0, [&]() -> DWORD {
        std::vector<std::string> items;
        IniFile f;
        if (app && load(file, f))
            for (size_t i : f.entries(app)) {
                const IniLine& l = f.lines[i];
                // Values keep their quotes here, unlike those read by key.
                items.push_back(l.hasValue ? l.name + "=" + l.value : l.name);
            }
        return putList(items, ret, size);
    });
}

WINBASEAPI DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR ret, DWORD size, LPCSTR file) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, ret, size, file);
}

WINBASEAPI BOOL WINAPI WritePrivateProfileStringA(LPCSTR app, LPCSTR key, LPCSTR value,
                                                  LPCSTR file) {
    if (!app && !key && !value) return TRUE; // "flush the cache": nothing is cached
    if (!app || !writable(app, key, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        return rewrite(file, [&](IniFile& f) {
            if (!key) return f.eraseSections(app);
            if (!value) return f.eraseKey(app, key);
            return f.setKey(app, key, value);
        });
    });
}

WINBASEAPI BOOL WINAPI WritePrivateProfileSectionA(LPCSTR app, LPCSTR str, LPCSTR file) {
    std::vector<std::string> items;
    // The list ends at an empty string. A null str leaves items empty and later deletes the
    // section.
    for (const char* p = str; p && *p; p += strlen(p) + 1)
        items.emplace_back(p);
    bool ok = app && writable(app, nullptr, nullptr);
    for (auto& s : items) {
        std::string_view t = trim(s);
        // An item that starts with '[' would turn into a header and cut the section short.
        ok = ok && !hasAny(s, "\r\n") && t.substr(0, 1) != "[";
    }
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        return rewrite(file, [&](IniFile& f) {
            if (!str) return f.eraseSections(app);
            // The first header keeps its place in the file, so that the new lines land where the
            // old ones were.
            bool had = f.eraseSections(app, true);
            size_t at = f.firstSection(app);
            if (!had) {
                f.appendSection(app);
                at = f.lines.size() - 1;
            }
            ++at;
            bool more = at < f.lines.size(); // another section follows
            for (auto& s : items)
                f.lines.insert(f.lines.begin() + long(at++), classify(s, true));
            // The erase also took the blank line before the next header, so one is put back.
            if (more) f.lines.insert(f.lines.begin() + long(at), IniLine{});
            return true;
        });
    });
}

namespace {
// The language of the user's locale as the regional settings give it to
// win.ini's [intl] sLanguage: "jpn" for a locale of language ja, else "enu".
const char* localeLanguage() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* n : names) {
        const char* v = getenv(n);
        // The first variable that is set and not empty decides, even when it names another
        // language.
        if (v && *v) return strncmp(v, "ja", 2) == 0 ? "jpn" : "enu";
    }
    return "enu";
}
} // namespace

// win.ini's entry; [intl] sLanguage that win.ini does not set answers the
// user's locale.
WINBASEAPI DWORD WINAPI GetProfileStringA(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR ret,
                                          DWORD size) {
    if (app && key && strcasecmp(app, "intl") == 0 && strcasecmp(key, "sLanguage") == 0) {
        char probe[8];
        // The default \x01 works as a marker: if it comes back, win.ini has no such entry and the
        // locale supplies the default.
        if (GetPrivateProfileStringA(app, key, "\x01", probe, sizeof probe, "win.ini") == 1 &&
            probe[0] == '\x01')
            def = localeLanguage();
    }
    return GetPrivateProfileStringA(app, key, def, ret, size, "win.ini");
}

WINBASEAPI UINT WINAPI GetProfileIntA(LPCSTR app, LPCSTR key, INT def) {
    return GetPrivateProfileIntA(app, key, def, "win.ini");
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buf, UINT size) {
    const std::string dir = registryFolder();
    // A buffer that is too small gets the needed size with the terminator: a folder of 10
    // characters returns 11, and 10 once copied.
    if (size <= dir.size()) return UINT(dir.size() + 1);
    memcpy(buf, dir.c_str(), dir.size() + 1);
    return UINT(dir.size());
}
