// Source files on disk: an address as a source file and line, a file name
// found on the source path, asking the user once for a file off the path,
// the two position texts of an address, and plain text files read whole
// (a view's lines) or line by line (CSrcReader). Paths are host paths.
#pragma once
#include <mvxcore.h>
#include <mvxerr.h>
#include <mvxmfc.h>

#include <cstdint>
#include <string>
#include <vector>

enum {
    SRC_PATH_MAX = 512,     // characters of a source path (buffers of 513)
    SRC_CHUNK = 0xC000,     // bytes read at a time from a plain file
    SRC_TAB_DEFAULT = 8,
    SRC_POS_TEXT_MAX = 512, // characters of a position text (an event's field)
};
enum : uint32_t {
    SRC_PATH_TOO_LONG = 0xF306, // a path that does not fit its field
    SRC_FILE_NOT_FOUND = 0xF101,
    SRC_NO_MEMORY = 0xF000,
};

// 1 when PATH names a source file of a loaded program (by its name).
int srcIsSourceFile(const char* path);
// The full path of ADDRESS's source file and its line. PATH holds SIZE
// bytes (SRC_PATH_MAX + 1 by default); a path that does not fit is refused
// with SRC_PATH_TOO_LONG and PATH left empty. Off the source path the bare
// file name and 0xB02E.
ErrCode srcFileLineOfAddr(uint32_t address, char* path, uint16_t* line,
                          int size = SRC_PATH_MAX + 1);
// The stop PC's position. 0xB001, 0xB01D and 0xB003 become 0xFA01; on any
// error but 0xB02E PATH is emptied and LINE 0 (0xB02E keeps the file name).
ErrCode srcGetPcLocation(char* path, uint16_t* line, int size = SRC_PATH_MAX + 1);
// 0 with the line and the file name (no folder) of ADDRESS, -1 without one.
int srcLineOfAddr(uint16_t* line, uint32_t address, char* file);
// The number of lines of PATH (a source file by its program, else the file
// itself); 0 when the file does not exist, else left as it was on failure.
ErrCode srcLineCount(const char* path, uint32_t* count);
// NAME (no folder) found on the source path: 0 with OUT the full path;
// else -1 with OUT the working folder joined with NAME. OUT holds SIZE
// bytes; a path that does not fit is left out (-1 and OUT empty when even
// the fallback does not).
int srcFindFile(char* out, const char* name, int size = SRC_PATH_MAX + 1);
// Asks for NAME (no folder) through the File Open dialog: 1 when located
// (its folder joined the source path), 2 when not. With REMEMBER a Cancel
// is kept and the name not asked for again in this run.
int srcLocateFile(const char* name, int remember);
// 1 when NAME was declined with REMEMBER set.
int srcIsDeclinedFile(const char* name);
// "symbol+0x12" of ADDRESS, or "0x%lX" without a symbol (or one with a ".").
// TEXT holds SIZE bytes; 0, or SRC_PATH_TOO_LONG and TEXT empty when the
// text does not fit (for both).
int srcAddrToSymText(uint32_t address, char* text, int size = SRC_POS_TEXT_MAX + 1);
// The position text of ADDRESS for events and software breaks:
// ["prog$"]"file#symbol+0x2", else srcAddrToSymText or "0x%lX".
int srcAddrToPosText(uint32_t address, char* text, int size = SRC_POS_TEXT_MAX + 1);

// The tab width of PATH from the Debugger Option tab list: the first entry
// of its exact extension, else the last "*.*" entry, else 8.
int srcTabWidthFor(const char* path);
// A plain text file's lines into LINES (replaced): "\n" ends a line, "\r"
// is dropped, the rest after the last "\n" is a last line (empty after a
// final newline). 0, SRC_FILE_NOT_FOUND or SRC_NO_MEMORY. A line longer
// than a chunk is read whole.
ErrCode srcReadTextFile(const char* path, std::vector<std::string>& lines);

// A line reader over a window of SRC_CHUNK bytes onto a plain text file;
// the window grows to hold a longer line. Lines count from 1.
class CSrcReader {
  public:
    explicit CSrcReader(const char* path);
    ~CSrcReader();
    CSrcReader(const CSrcReader&) = delete;
    CSrcReader& operator=(const CSrcReader&) = delete;
    // 1 with line N appended to OUT; 0 without a buffer, beyond the file or
    // on a read error. The reader then stands at N + 1.
    int ReadLine(uint32_t n, std::string& out);
    // 0 positioned, 1 beyond the start or the end, 2 read error.
    int SeekLine(uint32_t n);
    // 0, 1 at the end of the file, 2 read error; COPY appends the line up
    // to its first "\r" or "\n".
    int NextLine(int copy, std::string* out);
    // 0, 1 at line 1, 2 read error.
    int PrevLine();
    // 1, or 0 when the file cannot be read.
    int Rewind();
    // 1, or 0 when the file cannot be opened; the window starts at OFFSET.
    int LoadChunk(uint32_t offset);
    uint32_t CurrentLine() const { return m_line; }
    const std::string& Path() const { return m_path; }

  private:
    bool Full() const { return m_length >= m_size; }
    int Grow();
    std::string m_path;
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;   // bytes of the window
    uint32_t m_length = 0; // valid bytes
    uint32_t m_line = 0;   // 0: not positioned
    uint32_t m_offset = 0; // file offset of the window
    uint32_t m_pos = 0;    // the current line's first byte in the window
};
