/*
 * Turns a typed source path into a list of absolute folders and passes it, followed by the loaded
 * programs' folders, to the kernel once for each program. Setting a path empties the one shared
 * list, refills it item by item and ends by building the search path. Relative items are resolved
 * against the list's base, so the base has to be set before. The old entries are saved as text
 * first, and going back means running that text through the same steps. Extension patterns are
 * normalised and checked apart from all this.
 */
#include "pathlist.h"

#include "fdlgcheck.h"
#include "msg/msgreport.h"
#include "util/utl.h"

#include <mvxcore.h>
#include <mvxerr.h>

#include <cstring>
#include <new>

namespace {

const int kPrograms = 20;

// A trailing "/" goes; the root stays.
std::string normalForm(const char* path) {
    std::string s(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

bool needsQuotes(const std::string& s) {
    return s.find_first_of(";,") != std::string::npos;
}

std::string quoted(const std::string& s) {
    return needsQuotes(s) ? "\"" + s + "\"" : s;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

int CPathList::AddUnique(const char* path) {
    if (Contains(path)) return 0;
    m_entries.push_back(normalForm(path));
    return 1;
}

int CPathList::Contains(const char* path) const {
    const std::string p = normalForm(path);
    for (const std::string& e : m_entries)
        if (e == p) return 1;
    return 0;
}

void CPathList::SetBase(const char* base) { m_base = base ? base : ""; }

void CPathList::GetBase(char* out) const { strcpy(out, m_base.c_str()); }

int CPathList::Format(CString& out) const {
    std::string s;
    // The ";" after the last entry does no harm when setSourcePath reads the text back: the parser
    // takes it along with the item.
    for (const std::string& e : m_entries) s += quoted(e) + ";";
    out = s.c_str();
    return int(s.size());
}

const char* CPathList::RebuildText() {
    std::string base = m_base;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string text;
    for (const std::string& e : m_entries) {
        char rel[MAX_PATH] = {};
        // An empty relative form would be skipped as an empty item on reading back, so the
        // absolute path stands in for it.
        if (base.empty() || utlMakeRelPath(rel, base.c_str(), e.c_str()) || !*rel)
            strncpy(rel, e.c_str(), sizeof rel - 1);
        const std::string item = quoted(rel);
        const size_t add = item.size() + (text.empty() ? 0 : 1);
        // The cut falls between items, so what remains still parses; a text of exactly 4095
        // characters passes.
        if (text.size() + add > size_t(PATH_TEXT_MAX)) {
            msgReport(PATH_TEXT_CUT, nullptr, nullptr, MB_OK);
            break;
        }
        if (!text.empty()) text += ';';
        text += item;
    }
    m_text = text;
    return m_text.c_str();
}

std::string CPathList::SearchPathText() const {
    std::string text;
    auto add = [&text](const std::string& item) {
        if (!text.empty()) text += ';';
        text += quoted(item);
    };
    for (const std::string& e : m_entries) add(e);
    for (uint32_t n = 1; n <= kPrograms; ++n) {
        char dir[4096] = {};
        // Programs are numbered from 1, and the first number without an answer ends the list.
        if (FioGetPpath(n, dir) != 0) break;
        const std::string d = normalForm(dir);
        if (d.empty() || Contains(d.c_str())) continue;
        add(d);
    }
    return text;
}

int CPathList::BuildSearchPath() {
    const std::string text = SearchPathText();
    if (text.empty()) return kCmnBadFolder;
    int rc = 0;
    for (uint32_t n = 1; n <= kPrograms; ++n) {
        char dir[4096] = {};
        if (FioGetPpath(n, dir) != 0) break;
        rc = int(CmnSetSrcPath(n, text.c_str()));
        if (rc) break;
    }
    return rc;
}

CPathList& optSourcePathList() {
    static CPathList list;
    return list;
}

int pathParseItem(const char* text, std::string* item, int* used, int* quoted) {
    *quoted = 0;
    if (text[0] == '"') {
        const char* close = strchr(text + 1, '"');
        if (close) {
            const char* after = close + 1;
            while (isBlank(*after)) ++after;
            // Only blanks may stand between the closing quote and ";" or the end; a "," here is an
            // error. For "a;b" in quotes, then a blank and ";", *used is 5 + 1 + 1 = 7.
            if (*after != ';' && *after != '\0') return kCmnBadFolder;
            item->assign(text + 1, close);
            *quoted = 1;
            *used = int(after - text) + (*after == ';' ? 1 : 0);
            return 0;
        }
    }
    const size_t n = strcspn(text, ";,");
    item->assign(text, n);
    // An opening quote without a partner also falls through to here and is refused.
    if (item->find('"') != std::string::npos) return PATH_BAD_QUOTE;
    *used = int(n) + (text[n] ? 1 : 0);
    return 0;
}

namespace {

int setSourcePath(CPathList& list, const char* text, int restore) {
    CString old;
    // The copy must be taken before RemoveAll; its entries are absolute, so restoring them does
    // not depend on the base.
    list.Format(old);
    list.RemoveAll();
    std::string base = list.GetBase();
    if (!base.empty() && base.back() != '/') base += '/';

    int rc = 0;
    std::string newText;
    int quotes = 0;
    for (const char* p = text; *p; ++p) quotes += *p == '"';
    // An odd number of quotes is refused before the first item is added.
    if (quotes % 2) rc = PATH_BAD_QUOTE;
    for (const char* p = text; !rc && *p;) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        std::string item;
        int used = 0, isQuoted = 0;
        if ((rc = pathParseItem(p, &item, &used, &isQuoted))) break;
        p += used;
        // Blanks inside quotes belong to the name and stay.
        if (!isQuoted)
            while (!item.empty() && isBlank(item.back())) item.pop_back();
        if (item.empty()) continue; // an empty entry ("a;;b")
        if (item.size() >= size_t(isQuoted ? PATH_QUOTED_MAX + 1 : PATH_ITEM_MAX + 1)) {
            rc = PATH_TOO_LONG;
            break;
        }
        // "././inc" becomes "inc", while a bare "./" is left alone, so rel is not empty when
        // rel[0] is read below.
        std::string rel = item;
        while (rel.size() > 2 && rel.compare(0, 2, "./") == 0) rel.erase(0, 2);
        char abs[MAX_PATH] = {};
        if (rel[0] == '/') {
            if (rel.size() >= sizeof abs) {
                rc = PATH_TOO_LONG;
                break;
            }
            strcpy(abs, rel.c_str());
        } else if (utlMakeAbsPath(abs, base.c_str(), rel.c_str())) {
            rc = PATH_TOO_LONG;
            break;
        }
        if (!*abs || !utlIsDirectory(abs)) {
            rc = kCmnBadFolder;
            break;
        }
        list.AddUnique(abs);
        // The text keeps each item as typed, while the list holds its absolute form.
        newText += (isQuoted ? "\"" + item + "\"" : item) + ";";
    }
    if (!newText.empty()) newText.pop_back();
    if (!rc) rc = list.BuildSearchPath();
    if (rc && restore) {
        // Restoring with 0 keeps the recursion to one level, and the caller gets the first error,
        // not the outcome of the restore.
        setSourcePath(list, old, 0);
        return rc;
    }
    list.SetText(newText.c_str());
    return rc;
}

} // namespace

int optSetSourcePath(const char* text, int restore) {
    try {
        return setSourcePath(optSourcePathList(), text, restore);
    } catch (const std::bad_alloc&) {
        return kCmnNoMemory;
    }
}

int optCheckExtList(CString& text) {
    std::string in(text), out;
    const char* seps = " \t;,";
    for (size_t i = in.find_first_not_of(seps); i != std::string::npos;) {
        // A run of separators counts as one: "*.c , *.h" becomes "*.c;*.h".
        const size_t end = in.find_first_of(seps, i);
        if (!out.empty()) out += ';';
        out += in.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? end : in.find_first_not_of(seps, end);
    }
    // The normalised text is handed back even when the answer is -1.
    text = out.c_str();
    if (out.empty()) return -1;
    for (size_t i = 0; i < out.size();) {
        size_t end = out.find(';', i);
        if (end == std::string::npos) end = out.size();
        const std::string pat = out.substr(i, end - i);
        if (pat.compare(0, 2, "*.") != 0) return -1;
        for (size_t k = 0; k < pat.size();) {
            int len = 0;
            if (!fdlgIsFileNameChar(pat.c_str() + k, &len)) return -1;
            // After the leading "*." no further dot or wildcard may follow, so "*.tar.gz" and
            // "*.*" are both refused.
            if (k >= 2 && len == 1 && strchr(".*?", pat[k])) return -1;
            k += size_t(len);
        }
        i = end + 1;
    }
    return 0;
}
