// The disassembly window's line cache: about 1024 bytes of target memory
// decoded into one line an instruction, extended by at least 512 bytes at
// either end as the view scrolls (dropping as many lines at the other end).
#pragma once
#include <mvxcore.h>
#include <mvxerr.h>

#include <cstdint>
#include <deque>
#include <string>

enum : uint8_t {
    DAS_READABLE = 0,
    DAS_UNREADABLE = 1, // the first byte cannot be read
    DAS_PATCHED = 0x80, // decoded from assembled bytes not yet written
    DAS_REFUSED = 0xC0, // the edited text was refused
};
enum : uint32_t { DAS_WINDOW = 1024, DAS_STEP = 512 };

struct daLine {
    uint32_t address;
    uint8_t state;
    uint8_t length;
    uint8_t code[5];
    std::string text; // built when first drawn
};

// The program is ending: decoding stops after the line in hand.
void dasSetClosing(int flag);
int dasIsClosing();

class CDaLineCache {
  public:
    bool Empty() const { return m_lines.empty(); }
    int Count() const { return int(m_lines.size()); }
    const daLine& Line(int i) const { return m_lines[size_t(i)]; }
    daLine& Line(int i) { return m_lines[size_t(i)]; }
    uint32_t FirstAddress() const { return m_lines.empty() ? 0 : m_lines.front().address; }
    // The last line's last byte.
    uint32_t LastByte() const;
    void Clear() { m_lines.clear(); }

    // The read's code (0, 0x3000, 0x3005 and 0x3006 count as read).
    ErrCode Load(uint32_t address);
    ErrCode Cover(uint32_t address);
    ErrCode ExtendBack(uint32_t n);
    ErrCode ExtendForward(uint32_t n);
    // The line containing ADDRESS; -1 before the first line or at or after
    // the last line's address.
    int IndexOf(uint32_t address) const;
    // Lines of A..A+N-1 decoded anew from BYTES, marked patched.
    void ReplaceRange(uint32_t address, uint32_t n, const uint8_t* bytes);
    // The user's refused TEXT kept on line I, its byte columns starred.
    void SetEditedText(int i, const std::string& text);
    // Row texts are built again (display options changed).
    void ClearTexts();
    // The row text of line I, built once.
    const std::string& FormatLine(int i);

  private:
    ErrCode read(uint32_t first, uint32_t last, uint8_t* buffer, size_t size) const;
    void decode(uint32_t from, uint32_t to, const uint8_t* buffer, uint8_t state,
                std::deque<daLine>* out) const;
    void applyRwInfo(uint32_t from, uint32_t to, ErrCode readRc, std::deque<daLine>* lines) const;
    std::deque<daLine> m_lines;
};
