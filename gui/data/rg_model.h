// The register list of the register window: the registers of the device
// database in two panes, their rows and bit fields, names, the value blocks
// and reading and writing them through the kernel.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One register of a pane.
struct rgEntry {
    uint16_t id = 0;
    uint16_t width = 0;
    uint8_t flags = 0; // bit 0 shown, bit 1 expanded, bit 2 lower pane
    uint8_t bitCount = 0;
};
constexpr uint8_t kRgShown = 1, kRgExpanded = 2, kRgLower = 4;

struct rgBitField {
    uint16_t id = 0;
    uint16_t parent = 0;
    uint8_t index = 0;
    uint8_t width = 0;
    uint8_t shift = 0;
    std::string name;
};

struct rgListHeader {
    uint8_t upperCount = 0, lowerCount = 0;
    uint8_t shownUpper = 0, shownLower = 0;
    uint8_t rowsUpper = 0, rowsLower = 0;
    uint8_t firstUpper = 0, firstLower = 0;
};

// The list's rows and entries (a snapshot holds its own copy).
struct rgList {
    rgListHeader head;
    std::vector<rgEntry> entries;
};

// Values of every listed register: the upper-pane registers in each of the
// four banks, the lower-pane ones once.
class rgValueBlock {
  public:
    rgValueBlock();
    // The word of ID (a bank in bits 11-15, or BANK for an upper-pane id
    // given without one); null when the register is not listed.
    uint32_t* slot(uint16_t id, int bank = -1);
    const uint32_t* slot(uint16_t id, int bank = -1) const;
    void clear();
    bool operator==(const rgValueBlock& o) const { return words_ == o.words_; }
    size_t size() const { return words_.size(); }
    // A snapshot's private list and displayed bank.
    std::shared_ptr<rgList> list;
    uint16_t bank = 0;

  private:
    std::vector<uint32_t> words_;
};

struct rgRowInfo {
    uint16_t id = 0;
    uint16_t width = 0;
    uint8_t bitWidth = 0;
    uint8_t shiftOrExpanded = 0;
    uint8_t indexOrCount = 0;
};

// The result of a row lookup.
struct rgRow {
    int entry = -1;
    uint16_t id = 0;
    int bitIndex = 0; // 0 the register row, k bit row k
    uint8_t bitWidth = 0, shift = 0;
    char name[40] = {};
};

int rgBuildRegList();
void rgFreeRegList();
void rgResetRows();
bool rgListBuilt();
const rgListHeader& rgHeader();
const std::vector<rgEntry>& rgEntries();
// The bit fields of the device database's registers, in its order.
const std::vector<rgBitField>& rgBitFields();

int rgRowLookup(int row, int bank, int pane, const rgValueBlock* block, rgRow* out,
                bool withName = true);
rgRowInfo rgGetRowInfo(const rgRow& row);
int rgReadRowValue(int row, int bank, int pane, const rgValueBlock* block, uint32_t* value,
                   rgRowInfo* info);
int rgReadRegValue(uint16_t id, int bank, uint32_t* value, const rgValueBlock* block);
int rgWriteRegValue(uint16_t id, int bank, uint32_t* value);
int rgReadAllRegs(rgValueBlock* block);
int rgWriteChangedRegs(rgValueBlock* working);
void rgRefreshValues();
int rgIsPending(uint16_t id, int bank);
void rgSetNameMode(int absolute);
int rgGetNameMode();
int rgToggleRow(int pane, int row);
int rgGetCurrentBank();
int rgGetDisplayedBank();
int rgSetDisplayedBank(int bank);
int rgMakeSnapshot(std::unique_ptr<rgValueBlock>* out);
uint32_t rgReadPc(const rgValueBlock* block);
int rgWritePc(uint32_t value);

// The special ids (-1 until found): PC, SP, PSW.
int rgPcId();
int rgSpId();
int rgPswId();
// The ids of the absolute and functional names of the upper pane.
const std::vector<uint16_t>& rgAbsoluteIds();
const std::vector<uint16_t>& rgFunctionalIds();

// The register view's two blocks (set while a view lives).
void rgAttachBlocks(rgValueBlock* read, rgValueBlock* working);
rgValueBlock* rgReadBlock();
rgValueBlock* rgWorkingBlock();

// The project's pick-up selection: {id, selected} by list position.
struct rgSelEntry {
    uint16_t id = 0;
    uint8_t selected = 1;
};
std::vector<rgSelEntry>& rgSelection();
bool rgSelectionLoaded();
void rgSetSelectionLoaded(bool on);
// Applies shown and expanded to the entry of ID; false when none has it.
bool rgApplyRowFlags(uint16_t id, bool shown, bool expanded);
void rgCountRows();
