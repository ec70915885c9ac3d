// The source path list: folders kept as absolute host paths, their text form
// ("a;b", a folder holding ";" or "," in double quotes), and the kernel's
// source search path built from them and the loaded programs' folders.
#pragma once
#include <mvxmfc.h>

#include <string>
#include <vector>

enum : int {
    PATH_BAD_QUOTE = 0xFD00,    // a lone double quote
    PATH_TOO_LONG = 0xF306,     // an item beyond its length
    PATH_TEXT_CUT = 0xF60D,     // the text form cut at 4095 characters
};
enum : int {
    PATH_ITEM_MAX = 259,        // characters of an unquoted item
    PATH_QUOTED_MAX = 257,      // characters between the quotes
    PATH_TEXT_MAX = 4095,       // the whole text form
};

class CPathList {
  public:
    // 1 when added, 0 when the folder is already in the list.
    int AddUnique(const char* path);
    // 1 when an entry names the same folder (byte for byte, trailing "/" aside).
    int Contains(const char* path) const;
    int GetCount() const { return int(m_entries.size()); }
    // Null outside the list.
    const char* GetAt(int i) const {
        return i >= 0 && size_t(i) < m_entries.size() ? m_entries[size_t(i)].c_str() : nullptr;
    }
    void RemoveAll() { m_entries.clear(); }
    void SetBase(const char* base);
    void GetBase(char* out) const;
    const char* GetBase() const { return m_base.c_str(); }
    void SetText(const char* text) { m_text = text; }
    const char* GetText() const { return m_text.c_str(); }
    // Every entry as it is, quoted where needed, each followed by ";".
    int Format(CString& out) const;
    // The entries relative to the base, joined by ";"; cut with a report
    // of PATH_TEXT_CUT when beyond PATH_TEXT_MAX.
    const char* RebuildText();
    // The list and the loaded programs' folders to the kernel: its answer,
    // kCmnBadFolder when there is nothing to pass, 0 without a program.
    int BuildSearchPath();

    // The search path text BuildSearchPath passes.
    std::string SearchPathText() const;

  private:
    std::vector<std::string> m_entries;
    std::string m_base;
    std::string m_text;
};

// The program's source path list.
CPathList& optSourcePathList();

// Parses the item at TEXT: 0, or kCmnBadFolder / PATH_BAD_QUOTE; ITEM the
// item, *USED the characters taken (with quotes and separator).
int pathParseItem(const char* text, std::string* item, int* used, int* quoted);
// Replaces the list by the folders of TEXT: 0 or an error code; with
// RESTORE, an error brings the previous list and search path back.
int optSetSourcePath(const char* text, int restore);
// Normalises TEXT (patterns "*.ext" separated by ";") in place: 0 when
// valid, -1 otherwise.
int optCheckExtList(CString& text);
