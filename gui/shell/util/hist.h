// Input histories: most-recent-first texts by history kind (low byte the
// owning window: 2 source, 4 disassembly, 7 trace, 12 variable, 31 quick
// watch; high byte 1 address, 2 data, 3 file) in a table of 10 entries on
// the root block, and the combo-box list CInputHistory.
#pragma once
#include <mvxmfc.h>

#include <cstdint>
#include <string>
#include <vector>

enum { HIST_ENTRIES = 10, HIST_TEXTS = 16, HIST_TEXT_MAX = 772 };

// The table made (all entries free) and freed; 0, or -1 when it cannot be
// made. Making it again keeps the one there is.
int histCreate();
void histDestroy();

int histAddEntry(uint16_t kind, const char* text);
int histInsertEntry(uint16_t kind, int32_t pos, const char* text);
int histMoveEntry(uint16_t kind, int32_t to, int32_t from);
// *FOUND the position of an equal text and *INSERT the same, or 16 and 0.
void histFind(uint16_t kind, const char* text, uint8_t* found, uint8_t* insert);
// Text N into BUF (HIST_TEXT_MAX bytes); -1 and an empty BUF without one.
int histGetEntry(uint16_t kind, int32_t n, char* buf);
int histGetCount(uint16_t kind);
void histClearKind(uint16_t kind);

class CInputHistory {
  public:
    explicit CInputHistory(int32_t maximum = HIST_TEXTS) : m_max(maximum) {}
    virtual ~CInputHistory() = default;
    int AddHead(const char* text);
    int AddTailUnique(const char* text);
    // Text N from the head; null when there is none.
    const char* GetAt(int32_t n) const;
    int GetCount() const { return int(m_list.size()); }
    void RemoveAll() { m_list.clear(); }
    void FillCombo(HWND combo) const;
    void FillComboItem(HWND dlg, int id) const;

  private:
    void removeEqual(const char* text);
    std::vector<std::string> m_list;
    int32_t m_max;
};

struct envStore;
// A history kind's texts under "<prefix>1".."<prefix>16" of the section
// the caller started (every key written, empty ones too); and back.
int envSaveHistory(uint16_t kind, envStore* store);
int envLoadHistory(uint16_t kind, envStore* store);
int envSaveHistList(uint16_t kind, envStore* store, const CInputHistory* list);
int envLoadHistList(uint16_t kind, envStore* store, CInputHistory* list);
// The section string and key prefix string of a history kind; -1 for a
// kind the store does not name.
int histNames(uint16_t kind, UINT* sectionId, UINT* prefixId);
