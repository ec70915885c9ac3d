/*
 * Turns addresses into file, line and position texts, finds source files on disk, and reads plain
 * text whole or line by line. An address first goes to its program, then through the kernel's line
 * lookup, and the folder is added last, so a failure late in the chain can leave a usable bare
 * file name. The source path list is shared state: srcLocateFile extends it and srcFindFile
 * searches it. CSrcReader keeps one window of the file in memory, and its line moves slide or
 * enlarge that window through LoadChunk and Grow.
 */
#include "src_file.h"

#include "app/frame.h"
#include "dbgopt.h"
#include "fdlg_dialogs.h"
#include "msg/msgreport.h"
#include "pathlist.h"
#include "session/kif.h"
#include "session/programs.h"
#include "util/utl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one file kind for which srcAddrToPosText writes the file and symbol form.
enum : uint32_t { SRC_FILE_TYPE_C = 63 };

// The names the user declined to look for while following the PC.
std::vector<std::string>& declined() {
    // Built on the first call and kept until the program ends; srcLocateFile adds to it and
    // srcIsDeclinedFile reads it.
    static std::vector<std::string> names;
    return names;
}

// The result points into PATH, so callers get the folder's length by subtracting the two pointers.
// "/a/b.c" gives "b.c", and a path that ends in a slash gives an empty name.
const char* namePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// TEXT into OUT (SIZE bytes); false and OUT empty when it does not fit.
bool fits(const std::string& text, char* out, int size) {
    // SIZE counts the terminating zero, so a text of 512 characters needs 513. With no room at all
    // not even the empty string is written.
    if (size <= 0) return false;
    if (text.size() >= size_t(size)) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

std::string joinPath(const std::string& folder, const char* name) {
    std::string p = folder;
    if (p.empty() || p.back() != '/') p += '/';
    return p + name;
}

} // namespace

int srcIsSourceFile(const char* path) {
    if (!path) return 0;
    const char* name = namePart(path);
    if (utlHasDriveLetter(path)) {
        // A path with a drive letter is tested against programs 1 to 20 in turn, by path and name
        // together; other paths are looked up by name alone.
        for (uint32_t p = 1; p <= 20; ++p)
            if (IsSrcFile(p, name) == 1) return 1;
        return 0;
    }
    uint32_t program = 0;
    return *name && SymFile2Prog(name, &program) == 0 ? 1 : 0;
}

// LINE is filled before the path is put together, so it can hold a value even when the path is
// refused. The folder from SymGetPath is joined as it comes, without adding a slash.
ErrCode srcFileLineOfAddr(uint32_t address, char* path, uint16_t* line, int size) {
    path[0] = 0;
    const uint32_t program = kifAddrToProg(address);
    char file[SYM_NAME_MAX] = {}, func[SYM_NAME_MAX] = {};
    const uint32_t rc = kifGetLine(program, address, file, line, func);
    if (rc) return ErrCode(rc);
    // Success with an empty PATH: an address can have no file name without an error, so callers
    // can't take 0 as proof of a path.
    if (!file[0]) return 0;
    char dir[SYM_PATH_MAX] = {};
    const uint32_t found = SymGetPath(program, file, dir);
    const std::string full = found ? std::string(file) : std::string(dir) + file;
    if (!fits(full, path, size)) return ErrCode(SRC_PATH_TOO_LONG);
    return ErrCode(found);
}

ErrCode srcGetPcLocation(char* path, uint16_t* line, int size) {
    CMvFrmCore* frame = frmCore();
    const uint32_t pc = frame ? frame->GetStopPc() : 0;
    ErrCode rc = srcFileLineOfAddr(pc, path, line, size);
    if (rc == kSymNoProgram || rc == kSymNoAddress || rc == kSymNoFunction)
        rc = ErrCode(KIF_NO_LINE_AT_PC);
    // A path refused for its length arrives here with the line already set, so both are cleared
    // together.
    if (rc && rc != kSymNotInSrcPath) {
        path[0] = 0;
        *line = 0;
    }
    return rc;
}

// Every lookup error becomes -1. FILE is handed straight to the kernel call without a size, so
// give it SYM_NAME_MAX bytes as the other callers here do.
int srcLineOfAddr(uint16_t* line, uint32_t address, char* file) {
    char func[SYM_NAME_MAX] = {};
    return kifGetLine(kifAddrToProg(address), address, file, line, func) ? -1 : 0;
}

// The line count of a plain file: the kernel's free source path (program
// -1) set to the file's folder, then the file's name there.
ErrCode plainLineCount(const char* path, uint16_t* n) {
    const char* name = namePart(path);
    // The folder keeps its slash: "/tmp/a.txt" splits into "/tmp/" and "a.txt". A bare name has no
    // folder and takes the current one.
    std::string folder(path, size_t(name - path));
    if (folder.empty()) {
        char cur[MAX_PATH] = {};
        utlGetCurDir(cur);
        folder = cur;
    }
    // Quoted so that a separator character inside the folder's name does not split it into two
    // entries.
    if (folder.find_first_of(";,") != std::string::npos) folder = "\"" + folder + "\"";
    if (ErrCode rc = CmnSetSrcPath(uint32_t(-1), folder.c_str())) return rc;
    return CmnGetSrcNum(uint32_t(-1), name, n);
}

ErrCode srcLineCount(const char* path, uint32_t* count) {
    // The kernel counts in 16 bits; the caller's wider count is written only from this local.
    uint16_t n = 0;
    const ErrCode rc = srcIsSourceFile(path) ? CmnGetSrcNum(kifCurProg(), namePart(path), &n)
                                             : plainLineCount(path, &n);
    if (!rc)
        *count = n;
    else if (!utlFileExists(path))
        *count = 0;
    return rc;
}

// Folders are tried in list order and the first hit wins. A candidate too long for OUT is passed
// over even if the file exists, and the search goes on.
int srcFindFile(char* out, const char* name, int size) {
    const CPathList& list = optSourcePathList();
    for (int i = 0; i < list.GetCount(); ++i) {
        const std::string p = joinPath(list.GetAt(i), name);
        if (p.size() < size_t(size) && utlFileExists(p.c_str())) {
            fits(p, out, size);
            return 0;
        }
    }
    char work[MAX_PATH] = {};
    utlGetWorkDir(work);
    // The result of the copy can be ignored: -1 is returned either way, and OUT is already empty
    // if the text did not fit.
    fits(joinPath(work, name), out, size);
    return -1;
}

int srcIsDeclinedFile(const char* name) {
    for (const std::string& n : declined())
        if (utlStrCmpNoCase(n.c_str(), name) == 0) return 1;
    return 0;
}

int srcLocateFile(const char* name, int remember) {
    if (remember == 1 && srcIsDeclinedFile(name)) return 2;
    for (;;) {
        // Filled afresh on each round, because the dialog works in this buffer and a rejected
        // choice would otherwise stay in it.
        char chosen[SRC_PATH_MAX + 1] = {};
        fits(name, chosen, int(sizeof chosen));
        CDbgFileDlg dlg(FDLG_OPEN, TRUE);
        dlg.m_ofn.lpstrFile = chosen;
        dlg.m_ofn.nMaxFile = sizeof chosen;
        // The dialog itself refuses a path beyond the field (0xF306).
        if (dlg.DoModal() != IDOK) {
            // A name already declined returns at the top, so it is not added twice.
            if (remember == 1) declined().push_back(name);
            return 2;
        }
        const CString path = dlg.GetPathName();
        // Only a file of the requested name, ignoring case, is accepted; any other choice beeps
        // and asks again.
        if (utlStrCmpNoCase(namePart(path), name) != 0) {
            MessageBeep(MB_OK);
            continue;
        }
        const std::string folder(static_cast<const char*>(path),
                                 size_t(namePart(path) - static_cast<const char*>(path)));
        CPathList& list = optSourcePathList();
        list.AddUnique(folder.c_str());
        // Done after the folder is added, so that the search path includes it.
        list.BuildSearchPath();
        return 1;
    }
}

int srcAddrToSymText(uint32_t address, char* text, int size) {
    char symbol[SYM_NAME_MAX] = {};
    uint32_t offset = 0;
    // The 16 extra bytes hold "+0x" and up to eight hex digits after the longest symbol.
    char buf[SYM_NAME_MAX + 16];
    // With the symbol main at 0x1000, address 0x1012 gives "main+0x12". A failed lookup or a dot
    // in the symbol gives "0x1012".
    if (SymGetOffset(kifAddrToProg(address), address, symbol, &offset) == 0 &&
        !std::strchr(symbol, '.'))
        std::snprintf(buf, sizeof buf, "%s+0x%x", symbol, offset);
    else
        std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(address));
    return fits(buf, text, size) ? 0 : int(SRC_PATH_TOO_LONG);
}

// Falls back in steps: no line gives the symbol text, a file of another kind gives the plain
// address, and only a C file with a symbol gets the full form.
int srcAddrToPosText(uint32_t address, char* text, int size) {
    const uint32_t program = kifAddrToProg(address);
    char progName[SYM_NAME_MAX] = {};
    std::string prefix;
    if (FioPno2Pname(program, progName) == 0 && progName[0]) prefix = std::string(progName) + "$";
    char file[SYM_NAME_MAX] = {}, func[SYM_NAME_MAX] = {};
    uint16_t line = 0;
    if (kifGetLine(program, address, file, &line, func) != 0 || !file[0])
        return srcAddrToSymText(address, text, size);
    uint32_t kind = 0;
    if (SymGetFileType(program, file, &kind) != 0 || kind != SRC_FILE_TYPE_C) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%lX", static_cast<unsigned long>(address));
        return fits(buf, text, size) ? 0 : int(SRC_PATH_TOO_LONG);
    }
    char sym[SYM_NAME_MAX + 16] = {};
    srcAddrToSymText(address, sym, int(sizeof sym));
    // A leading digit means srcAddrToSymText fell back to the hex address, and a file name in
    // front of that would add nothing.
    if (sym[0] >= '0' && sym[0] <= '9') return fits(sym, text, size) ? 0 : int(SRC_PATH_TOO_LONG);
    // The program name is added only when several load modules could hold the same file:
    // "prog$main.c#main+0x12", else "main.c#main+0x12".
    const std::string pos =
        (utlCountLoadModules() > 1 ? prefix : std::string()) + file + "#" + sym;
    return fits(pos, text, size) ? 0 : int(SRC_PATH_TOO_LONG);
}

int srcTabWidthFor(const char* path) {
    char ext[MAX_PATH] = {};
    utlGetExt(path ? path : "", ext);
    int width = SRC_TAB_DEFAULT;
    const optTabSlot* tabs = optGetTabTable();
    // The first empty pattern ends the table. With "*.*" at 4 and then "*.c" at 3, a.c gets 3 and
    // a.txt gets 4: the wildcard only sets a width and the search continues, while an exact match
    // stops it.
    for (int i = 0; tabs && i < OPT_TAB_SLOTS && tabs[i].pattern[0]; ++i) {
        const char* dot = std::strrchr(tabs[i].pattern, '.');
        if (!dot) continue;
        if (std::strcmp(dot, ".*") == 0) {
            width = tabs[i].size;
        } else if (utlStrCmpNoCase(dot, ext) == 0) {
            width = tabs[i].size;
            break;
        }
    }
    return width > 0 ? width : SRC_TAB_DEFAULT;
}

ErrCode srcReadTextFile(const char* path, std::vector<std::string>& lines) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return ErrCode(SRC_FILE_NOT_FOUND);
    char* buf = static_cast<char*>(std::calloc(SRC_CHUNK + 1, 1));
    if (!buf) {
        std::fclose(f);
        return ErrCode(SRC_NO_MEMORY);
    }
    // Cleared only once the file is open and the buffer exists, so those earlier failures leave
    // the caller's lines alone.
    lines.clear();
    // The unfinished line carried from chunk to chunk, however long it grows.
    std::string line;
    size_t n = 0;
    while ((n = std::fread(buf, 1, SRC_CHUNK, f)) > 0) {
        const char* p = buf;
        const char* end = buf + n;
        while (p < end) {
            // "ab\r\ncd" gives "ab" here and leaves "cd" in the carried line for the next chunk or
            // the end.
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            for (const char* q = p; q < stop; ++q)
                if (*q != '\r') line += *q;
            if (!lf) break;
            lines.push_back(std::move(line));
            // A moved-from string has no defined content, so it is emptied before more text is
            // added.
            line.clear();
            p = lf + 1;
        }
        if (n < SRC_CHUNK) break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    std::free(buf);
    if (failed) return ErrCode(SRC_FILE_NOT_FOUND);
    // Added even when empty, so an empty file gives one empty line.
    lines.push_back(std::move(line));
    return 0;
}

// If the allocation fails the size stays 0 and the reading methods report failure. No file is
// opened until the first load.
CSrcReader::CSrcReader(const char* path) : m_path(path ? path : "") {
    m_buffer = static_cast<uint8_t*>(std::calloc(SRC_CHUNK, 1));
    if (m_buffer) m_size = SRC_CHUNK;
}

CSrcReader::~CSrcReader() {
    std::free(m_buffer);
}

// The file is opened and closed on each load, so no handle is held between reads. The current
// position is left alone, and callers must set it to match the new window. An offset at the file's
// end succeeds with no valid bytes.
int CSrcReader::LoadChunk(uint32_t offset) {
    if (!m_buffer) return 0;
    FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f) return 0;
    if (offset > 0 && std::fseek(f, long(offset), SEEK_SET) != 0) {
        std::fclose(f);
        return 0;
    }
    const size_t n = std::fread(m_buffer, 1, m_size, f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return 0;
    m_length = uint32_t(n);
    m_offset = offset;
    return 1;
}

int CSrcReader::Grow() {
    const uint32_t size = m_size * 2;
    // Catches 32-bit overflow: 0xC0000000 doubled wraps to 0x80000000. The new bytes hold no file
    // data, so callers must load the window again after growing.
    if (size <= m_size) return 0;
    auto* bigger = static_cast<uint8_t*>(std::realloc(m_buffer, size));
    if (!bigger) return 0;
    m_buffer = bigger;
    m_size = size;
    return 1;
}

int CSrcReader::Rewind() {
    if (!LoadChunk(0)) return 0;
    m_line = 1;
    m_pos = 0;
    return 1;
}

int CSrcReader::NextLine(int copy, std::string* out) {
    if (!m_buffer) return 2;
    for (;;) {
        // A window that is not full reaches the file's end, so standing at its end means no more
        // lines. A full window may have more behind it and is handled below.
        if (m_pos >= m_length && !Full()) return 1;
        const auto* start = m_buffer + m_pos;
        const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', m_length - m_pos));
        if (!lf && Full()) {
            // The line runs past the window: the window moves to its start,
            // or grows when it starts there already.
            if (m_pos == 0 && !Grow()) return 2;
            if (!LoadChunk(m_offset + m_pos)) return 2;
            m_pos = 0;
            continue;
        }
        // The position moves past the line feed, or to the end of the data for a last line without
        // one.
        const uint32_t end = lf ? uint32_t(lf - m_buffer) + 1 : m_length;
        if (copy && out) {
            uint32_t i = m_pos;
            while (i < end && m_buffer[i] != '\r' && m_buffer[i] != '\n')
                ++i;
            out->append(reinterpret_cast<const char*>(start), i - m_pos);
        }
        ++m_line;
        m_pos = end;
        return 0;
    }
}

int CSrcReader::PrevLine() {
    if (m_line <= 1) return 1;
    if (!m_buffer) return 2;
    for (;;) {
        // After a last line without a line feed the reader stands at the
        // end of the data: the first feed back is the previous line's.
        int feeds = m_pos > 0 && m_buffer[m_pos - 1] != '\n' ? 1 : 0;
        uint32_t i = m_pos;
        bool found = false;
        while (i > 0) {
            // The first feed back ends the previous line, the second ends the one before it. In
            // "a\nbb\ncc" from position 5, feeds at 4 and 1 are met and the line starts at 2.
            if (m_buffer[--i] == '\n' && ++feeds == 2) {
                found = true;
                ++i;
                break;
            }
        }
        if (found || m_offset == 0) {
            m_pos = found ? i : 0;
            --m_line;
            return 0;
        }
        // The previous line starts before the window: reload so that the
        // current line's start stands at the window's last byte, growing
        // the window when it stood there already.
        const uint32_t lineStart = m_offset + m_pos;
        if (m_pos + 1 >= m_size && !Grow()) return 2;
        // With a window of 0xC000 and a line starting at 0x20000, the load begins at 0x14001 and
        // the line's start lands on 0xBFFF, the last byte.
        const uint32_t offset = lineStart <= m_size ? 0 : lineStart - (m_size - 1);
        if (!LoadChunk(offset)) return 2;
        m_pos = lineStart - offset;
        // Possible when the file has become shorter since the last load.
        if (m_pos > m_length) return 2;
    }
}

int CSrcReader::SeekLine(uint32_t n) {
    if (n <= 1) return Rewind() ? 0 : 2;
    if (m_line == 0 && !Rewind()) return 2;
    while (m_line > n) {
        const int rc = PrevLine();
        if (rc) return rc;
    }
    while (m_line < n) {
        const int rc = NextLine(0, nullptr);
        if (rc) return rc;
    }
    return 0;
}

// OUT is appended to, not replaced, so the caller empties it between lines.
int CSrcReader::ReadLine(uint32_t n, std::string& out) {
    if (!m_buffer) return 0;
    if (SeekLine(n) != 0) return 0;
    return NextLine(1, &out) == 0 ? 1 : 0;
}
