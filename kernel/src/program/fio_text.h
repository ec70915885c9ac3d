// Intel HEX and Motorola S-record readers and writers over buffered files.
// The readers hand every checked data record to a sink (the download's run
// buffer); the writers read target memory through a source.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fio_digits.h"

// Receives the data records of a text image, in file order. The download
// gives the readers a sink that feeds its run buffer (and, for Intel HEX data
// above 0xFFFF, its bank or driver-command path), and around the read resets
// and ends its flash collection.
class FioDataSink {
  public:
    virtual ~FioDataSink() = default;
    // The record's bytes go to addr, addr + 1, ... (addr is the record's full
    // address with the load offset added; for Intel HEX it may lie above 0xFFFF,
    // where the download takes its bank path). 0 or the error that ends the read.
    virtual int data(uint32_t addr, const uint8_t* bytes, uint32_t count) = 0;
    // The end of the file was reached without error: write the last run.
    virtual int end() { return 0; }
};

// Target memory as the writers read it (the save reads with unit 1 and
// gives flat ROM addresses in flat-ROM mode).
class FioImageSource {
  public:
    virtual ~FioImageSource() = default;
    // Reads count bytes (at most 1024) at addr: 0 or the read's error.
    virtual int read(uint32_t addr, uint8_t* buf, uint32_t count) = 0;
    // The address written into the records for addr (the flat ROM address in
    // flat-ROM mode).
    virtual uint32_t recordAddress(uint32_t addr) { return addr; }
};

// Readers: seek to the start (0xC004), then read up to Ctrl-Z or the end of
// the file. 0, 0xC009, 0xC011 (short record), 0xC012 (checksum, bad digit or
// line end), or the sink's error. Records before an error stay delivered.
int fioReadHex(FILE* f, uint32_t offset, FioDataSink& sink);
int fioReadSrec(FILE* f, uint32_t offset, FioDataSink& sink);
// Extended Tektronix HEX: 0xC011 also for an unknown type, a length that
// leaves no room for its fields, an odd data count, an address of more than
// 32 bits or a character without a checksum value; 0xC012 for the checksum.
int fioReadTek(FILE* f, uint32_t offset, FioDataSink& sink);

// Buffered output of one save; what was put is flushed at the latest when the
// writer goes away.
class FioTextOut {
  public:
    explicit FioTextOut(FILE* f) : f_(f) {}
    ~FioTextOut() { flush(); }
    FioTextOut(const FioTextOut&) = delete;
    FioTextOut& operator=(const FioTextOut&) = delete;
    // Room for n more characters (n at most 1024); null when out of memory.
    char* reserve(uint32_t n);
    void commit(char* end) { len_ = static_cast<uint32_t>(end - buf_.get()); }
    // Writes the buffer out: false when any write of this output failed.
    bool flush();
    // Appends the closing text (at most 1024 characters) and flushes.
    bool close(const char* text, uint32_t n);

  private:
    FILE* f_;
    std::unique_ptr<char[]> buf_;
    uint32_t len_ = 0;
    bool failed_ = false;
};

// Target memory read in blocks of 1024 bytes from a range's start on.
class FioBlockReader {
  public:
    explicit FioBlockReader(FioImageSource& src) : src_(src) {}
    FioImageSource& source() { return src_; }
    void start(uint32_t addr, uint32_t count);
    // Copies n bytes at addr (inside the range, not before earlier takes) into
    // out: 0, or the error of a block they come from.
    int take(uint32_t addr, uint32_t n, uint8_t* out);
    // The n bytes at addr, in place when they lie in the block already read,
    // else copied into scratch as take does (err gets take's result).
    const uint8_t* span(uint32_t addr, uint32_t n, uint8_t* scratch, int& err) {
        uint32_t off = addr - blockAddr_;
        if (off < blockLen_ && n <= blockLen_ - off && !blockErr_) {
            err = 0;
            return buf_ + off;
        }
        err = take(addr, n, scratch);
        return scratch;
    }

  private:
    FioImageSource& src_;
    uint8_t buf_[1024];
    uint32_t rangeStart_ = 0, rangeCount_ = 0;
    uint32_t blockAddr_ = 0, blockLen_ = 0;
    int blockErr_ = 0;
};

// Intel HEX writer of one save: ranges of data records, then the end record
// and Ctrl-Z.
class FioHexWriter {
  public:
    FioHexWriter(FILE* f, FioImageSource& src) : out_(f), blocks_(src) {}
    // Appends the records of count bytes from start: 0 or 0xC009. Records whose
    // bytes cannot be read are left out and mark the save.
    int range(uint32_t start, uint32_t count);
    // ":00000001FF\r\n" and Ctrl-Z: 0xC014 when a write failed, else 0x3000 when
    // memory could not be read somewhere, else 0.
    int finish();

  private:
    bool extRecord(uint32_t r, bool atBoundary);
    FioTextOut out_;
    FioBlockReader blocks_;
    uint32_t base_ = 0; // upper address bits the records written so far set
    bool unreadable_ = false;
};

// Motorola S-record writer of one save: S2 records, then Ctrl-Z.
class FioSrecWriter {
  public:
    FioSrecWriter(FILE* f, FioImageSource& src) : out_(f), blocks_(src) {}
    // Appends S2 records of count bytes from start: 0, 0xC009 or the memory
    // read's error (the records before it stay).
    int range(uint32_t start, uint32_t count);
    // Ctrl-Z: 0xC014 when a write failed, else 0.
    int finish();

  private:
    FioTextOut out_;
    FioBlockReader blocks_;
};

// Extended Tektronix HEX writer of one save: data records of up to 16
// bytes, then the termination record and Ctrl-Z.
class FioTekWriter {
  public:
    FioTekWriter(FILE* f, FioImageSource& src) : out_(f), blocks_(src) {}
    // 0, 0xC009 or the memory read's error (the records before it stay).
    int range(uint32_t start, uint32_t count);
    // "%0781010\r\n" and Ctrl-Z: 0xC014 when a write failed, else 0.
    int finish();

  private:
    FioTextOut out_;
    FioBlockReader blocks_;
};

// A record line of a text image, without its line end.
struct FioLine {
    const char* p;
    uint32_t len;
    bool tooLong; // the line went on past the longest record; p holds its start
};

// Reads a text image line by line through a large buffer.
class FioLineReader {
  public:
    explicit FioLineReader(FILE* f) : f_(f) {}
    // Seek and buffer: 0, 0xC004 or 0xC009.
    int begin();
    // The next line up to "\n" (one "\r" before it dropped), Ctrl-Z or the end
    // of the file; false at Ctrl-Z or the end of the file at a line's start.
    bool next(FioLine& line);
    // The buffered text from the current position (at least a longest line
    // and its line end unless the file ends sooner), for a caller that
    // parses a whole record in place; 0 bytes while a long line is skipped
    // or after the end. consume() steps over what the caller took.
    uint32_t window(const char*& p) {
        p = buf_.get() + pos_;
        if (skip_ || done_) return 0;
        if (len_ - pos_ < kWindow && !eof_) {
            fill();
            p = buf_.get();
        }
        return len_ - pos_;
    }
    void consume(uint32_t n) { pos_ += n; }

  private:
    static constexpr uint32_t kWindow = 1024 + 2; // the longest line and "\r\n"
    bool fill();
    void skipRest();
    FILE* f_;
    std::unique_ptr<char[]> buf_;
    uint32_t pos_ = 0, len_ = 0;
    bool eof_ = false, done_ = false, skip_ = false;
};

// Length of the line end at p (avail characters): 1 for "\n", 2 for "\r\n",
// 0 for anything else.
inline uint32_t fioLineEnd(const char* p, uint32_t avail) {
    if (avail >= 1 && p[0] == '\n') return 1;
    if (avail >= 2 && p[0] == '\r' && p[1] == '\n') return 2;
    return 0;
}

// A data record parsed in place: its bytes go to base + addr on.
struct FioRecord {
    uint32_t addr;
    uint32_t n;
    const uint8_t* data;
};

// A reader's fast path over the good data records in place. Format::parse<Avx2>(p,
// avail, rec, r) takes one record and its line end into rec and r: the
// characters it spans, or 0 where the line-by-line path takes over.
template <class Format> struct FioDataRecords {
    uint32_t base;
    FioDataSink& sink;
    int rc = 0; // the sink's error, which ends the read

    template <bool Avx2> uint32_t records(const char* p, uint32_t avail) {
        uint8_t rec[1 + 4 + 255 + 1];
        FioRecord r;
        uint32_t used = 0;
        while (uint32_t took = Format::template parse<Avx2>(p + used, avail - used, rec, r)) {
            used += took;
            if (r.n && (rc = sink.data(base + r.addr, r.data, r.n)) != 0) break;
        }
        return used;
    }
};

// Runs r.records<Avx2>(p, avail) on the host's widest vectors: the characters
// the records span.
#if FIO_DIGITS_AVX2
template <class R>
__attribute__((target("avx2"), flatten)) uint32_t fioDataRecordsAvx2(R& r, const char* p,
                                                                     uint32_t avail) {
    return r.template records<true>(p, avail);
}
#endif
template <class R> uint32_t fioDataRecords(R& r, const char* p, uint32_t avail) {
#if FIO_DIGITS_AVX2
    if (fioHaveAvx2()) return fioDataRecordsAvx2(r, p, avail);
#endif
    return r.template records<false>(p, avail);
}

// Takes the good data records at the reader's position, addresses from
// base: true when it took some or the sink failed (rc), false where the
// line-by-line path goes on.
template <class Format>
bool fioTakeDataRecords(FioLineReader& in, uint32_t base, FioDataSink& sink, int& rc) {
    const char* p;
    const uint32_t avail = in.window(p);
    FioDataRecords<Format> good{base, sink};
    const uint32_t used = fioDataRecords(good, p, avail);
    rc = good.rc;
    if (rc) return true;
    in.consume(used);
    return used != 0;
}

// Writes v as n upper-case hex digits; returns the end.
char* fioPutHex(char* p, uint32_t v, int n);
// Writes a byte as two upper-case hex digits; returns the end.
inline char* fioPutByte2(char* p, uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    p[0] = kDigits[b >> 4];
    p[1] = kDigits[b & 15];
    return p + 2;
}
