/*
 * Reads a firmware file of Intel hex or Motorola S records into one memory image, on a thread of
 * its own, and tells a window when it is done. The lines are first gathered into a text buffer;
 * one pass over it checks the records and finds the address range, and a second copies the data.
 * Meanwhile the span of data in each flash area is noted, for callers that write area by area. The
 * accessors answer only after a successful load, and what they point to belongs to the job until
 * imgLoadDestroy.
 */
#include "imgload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

static void imgNoteArea(ImageJob* job, uint64_t first, uint64_t last);
static ImageJob* imgLoadCreateAreas(const char* path, const uint8_t* productBlock,
                                    bool runAfterPowerOn, bool radio, HWND window, UINT message,
                                    bool withAreas);

namespace {

constexpr DWORD kStopWait = 3000;
// The longest line of the accepted form.
constexpr size_t kMaxLine = 254;
constexpr uint32_t kRunByteAddr = 0xDEFF;

// device-side choice: an image above 16 MB is refused as too big for memory
// (the emulator's firmware is far smaller).
constexpr uint64_t kMaxImage = 16u << 20;

std::mutex g_orphanMx;
// Allocated once and not freed, so the list is still there for threads that outlive the static
// objects at program end.
std::vector<ImageJob*>& orphans() {
    static auto* v = new std::vector<ImageJob*>;
    return *v;
}

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0; // any other character counts as 0
}

// N bytes from pairs of digits.
std::vector<uint8_t> bytesOf(const char* p, size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(digit(p[2 * i]) << 4 | digit(p[2 * i + 1]));
    return b;
}

// Highest byte first: 01 C0 gives 0x1C0. N may be at most 4, or the upper bytes are shifted out.
uint32_t beValue(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// One record as both passes see it.
struct Record {
    // Skip is a valid record without effect on the image; it is also the state parse starts from.
    enum Kind { Data, End, Segment, StartSegment, Start, Skip } kind = Skip;
    uint64_t address = 0; // data: first address (segment base applied later)
    std::vector<uint8_t> data;
    uint32_t value = 0; // segment base, or start address
    uint32_t offset = 0; // start segment: the offset word
};

// Parses LINE; false when it is not a valid record.
bool parse(const char* line, size_t len, Record& r) {
    // Both passes use one record again and again, so whatever the last line left is cleared.
    r = Record{};
    if (line[0] == ':') {
        // The shortest record has five bytes: count, two of address, type and checksum. That makes
        // 10 digits behind the colon, and the digits must come in pairs.
        if (len < 11 || (len - 1) % 2) return false;
        std::vector<uint8_t> b = bytesOf(line + 1, (len - 1) / 2);
        const size_t count = b[0];
        // The count covers the data alone, so the line must hold exactly five bytes more.
        if (b.size() != count + 5) return false;
        uint8_t sum = 0;
        for (uint8_t x : b)
            sum = uint8_t(sum + x);
        // The checksum byte brings the sum of the whole record to 0 modulo 256.
        if (sum) return false;
        const uint8_t type = b[3];
        r.address = beValue(&b[1], 2);
        const uint8_t* d = &b[4];
        switch (type) {
        case 0:
            r.kind = Record::Data;
            r.data.assign(d, d + count);
            return true;
        case 1:
            r.kind = Record::End;
            return true;
        case 2:
            if (count < 2) return false;
            r.kind = Record::Segment;
            r.value = beValue(d, 2);
            return true;
        case 3:
            if (count < 4) return false;
            r.kind = Record::StartSegment;
            r.value = beValue(d, 2);
            r.offset = beValue(d + 2, 2);
            return true;
        default:
            return true; // read over
        }
    }
    if (line[0] == 'S') {
        // The S, the type and the two digits of the count make 4 characters, and the length is
        // even from there on.
        if (len < 4 || len % 2) return false;
        const char type = line[1];
        std::vector<uint8_t> b = bytesOf(line + 2, (len - 2) / 2);
        const size_t count = b[0];
        // Here the count covers address, data and checksum, but not itself.
        if (count < 1 || b.size() != count + 1) return false;
        // The count, address, data and checksum bytes sum to 0xFF.
        uint8_t sum = 0;
        for (uint8_t x : b)
            sum = uint8_t(sum + x);
        if (sum != 0xFF) return false;
        size_t addrBytes = 0;
        switch (type) {
        case '1': case '9': addrBytes = 2; break;
        case '2': case '8': addrBytes = 3; break;
        case '3': case '7': addrBytes = 4; break;
        case '0': addrBytes = 2; break;
        default: return true; // read over
        }
        // The count must have room for the address and the checksum before either is read.
        if (count < addrBytes + 1) return false;
        const uint32_t a = beValue(&b[1], addrBytes);
        if (type == '0') return true;
        // Types 7, 8 and 9 carry a start address and end the file for both passes.
        if (type >= '7') {
            r.kind = Record::Start;
            r.value = a;
            return true;
        }
        r.kind = Record::Data;
        r.address = a;
        // What lies between address and checksum: a count of 19 with a 2-byte address leaves 16
        // data bytes. It may be empty.
        r.data.assign(b.begin() + 1 + long(addrBytes), b.end() - 1);
        return true;
    }
    return false;
}

// The flag catches the case where the stop message has been missed or not yet taken; the message
// is removed from the queue when seen.
bool stopAsked(ImageJob* job) {
    if (job->stop) return true;
    MSG m;
    return PeekMessageA(&m, nullptr, WM_USER + 103, WM_USER + 105, PM_REMOVE) &&
           m.message == (WM_USER + 104);
}

// Answers false so that a caller can record the failure and leave in one statement.
bool fail(ImageJob* job, uint32_t code, uint32_t error) {
    job->result = ImageResult{code, error, {0, 0}};
    return false;
}

// The read phase: the file's lines, without their ends, into the text.
bool readLines(ImageJob* job) {
    FILE* f = std::fopen(job->path.c_str(), "rb");
    if (!f) return fail(job, 1, 1);
    // Grown with the lines read, not taken at the file's size: a file may be
    // far larger than its readable part, or grow after its size was taken.
    job->text.clear();
    job->textLength = 0;
    std::string line;
    bool ok = true;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        line += char(c);
        // Only CR LF together ends a line; a lone CR or LF stays in it as a character.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            line.resize(line.size() - 2);
            if (line.size() > kMaxLine) {
                ok = false;
                break;
            }
            if (!line.empty()) {
                if (job->textLength + line.size() + 1 > job->text.size()) {
                    try {
                        job->text.resize(job->textLength + line.size() + 1);
                    } catch (const std::bad_alloc&) {
                        std::fclose(f);
                        return fail(job, 1, 2);
                    }
                }
                // The length plus one takes the closing zero along.
                std::memcpy(&job->text[job->textLength], line.c_str(), line.size() + 1);
                job->textLength += line.size() + 1;
            }
            line.clear();
        } else if (line.size() > kMaxLine + 2) {
            ok = false;
            break;
        }
    }
    std::fclose(f);
    // A last line without CR LF is not read.
    return ok || fail(job, 1, 1);
}

// Calls F for the lines in file order and stops at the first false, which is also the answer.
template <class F> bool eachLine(ImageJob* job, F f) {
    for (size_t at = 0; at < job->textLength;) {
        const char* line = &job->text[at];
        const size_t len = std::strlen(line);
        if (!f(line, len)) return false;
        at += len + 1;
    }
    return true;
}

} // namespace

// The value that brings the sum to 0 modulo 256: 5A and 01 add up to 5B, so the answer is A5.
uint8_t hexChecksum(const uint8_t* bytes, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum = uint8_t(sum + bytes[i]);
    return uint8_t(-sum);
}

// False has two meanings: a failure, with the error in the result, or a stop, with the result left
// alone. loaderProc tells them apart by the error being 0.
bool imgLoadRun(ImageJob* job) {
    if (stopAsked(job)) return false;
    if (!readLines(job)) return false;
    if (stopAsked(job)) return false;
    // First pass: the records checked, the address range found.
    uint64_t lowest = 0xFFFFFFFF, highest = 0;
    bool ended = false, anyData = false;
    uint32_t base = 0;
    Record r;
    const bool good = eachLine(job, [&](const char* line, size_t len) {
        // Lines after the end record are not even parsed, so trailing text does no harm.
        if (ended) return true;
        if (!parse(line, len, r)) return false;
        switch (r.kind) {
        case Record::Data: {
            if (r.data.empty()) return true;
            // The segment base applies to colon records alone. Base 0x1C00 and address 0x10 give
            // 0x1C010.
            const uint64_t first = r.address + (line[0] == ':' ? 16ull * base : 0);
            anyData = true;
            lowest = std::min(lowest, first);
            highest = std::max<uint64_t>(highest, first + r.data.size() - 1);
            imgNoteArea(job, first, first + r.data.size() - 1);
            return true;
        }
        case Record::Segment:
            base = r.value;
            // The base itself counts for the lowest address, so a segment record can pull the
            // image's start below its first data byte.
            lowest = std::min<uint64_t>(lowest, 16ull * base);
            return true;
        case Record::StartSegment:
            // This record sets the base for following data too, and the second pass must do the
            // same or the data would land elsewhere.
            base = r.value;
            lowest = std::min<uint64_t>(lowest, r.offset + 16ull * base);
            return true;
        case Record::Start:
            lowest = std::min<uint64_t>(lowest, r.value);
            ended = true;
            return true;
        case Record::End:
            ended = true;
            return true;
        default:
            return true;
        }
    });
    // Failures up to here carry code 1, those while the image is made code 4. A file without an
    // end record or without data is refused.
    if (!good || !ended || !anyData || highest > 0xFFFFFFFFull) return fail(job, 1, 1);
    if (stopAsked(job)) return false;
    // The image.
    const uint64_t start = lowest & ~0xFFull;
    uint64_t top = highest;
    const bool product = job->hasProduct && start <= PRODUCT_BLOCK_ADDR;
    if (product) top = std::max<uint64_t>(top, PRODUCT_BLOCK_ADDR + PRODUCT_BLOCK_SIZE - 1);
    // The RunAfterPowerOn byte only inside the image.
    const bool runByte = job->runAfterPowerOn && start <= kRunByteAddr;
    if (runByte) top = std::max<uint64_t>(top, kRunByteAddr);
    // With start 0x1000 and top 0x1234 this is 0x334 cut down to 0x300, which covers 0x1000 to
    // 0x12FF.
    const uint64_t size = (top - start + 0x100) & ~0xFFull;
    if (size > kMaxImage) return fail(job, 4, 2);
    try {
        // The buffer may be longer than the size, because of its least length. Bytes that no
        // record covers stay 0xFF.
        job->image.assign(size_t(std::max<uint64_t>(size, IMAGE_MIN_BUFFER)), 0xFF);
    } catch (const std::bad_alloc&) {
        return fail(job, 4, 2);
    }
    job->start = uint32_t(start);
    // The last byte that came from the file; the product block and the run byte can raise the size
    // but not this end.
    job->end = uint32_t(highest);
    job->size = uint32_t(size);
    // What the loader places itself in the adapter's image is written with
    // the area that holds it.
    if (product) {
        // Placed before the second pass, so file data at the same addresses overwrites the block.
        std::memcpy(&job->image[PRODUCT_BLOCK_ADDR - start], job->product, PRODUCT_BLOCK_SIZE);
        if (!job->radio)
            imgNoteArea(job, PRODUCT_BLOCK_ADDR, PRODUCT_BLOCK_ADDR + PRODUCT_BLOCK_SIZE - 1);
    }
    if (runByte && !job->radio) imgNoteArea(job, kRunByteAddr, kRunByteAddr);
    // Second pass: the data copied in.
    base = 0;
    ended = false;
    eachLine(job, [&](const char* line, size_t len) {
        // Leaves the walk at the first line after the end record; the walk's answer is not needed
        // here.
        if (ended) return false;
        // The first pass has accepted this same line, so the answer is not looked at.
        parse(line, len, r);
        if (r.kind == Record::Segment || r.kind == Record::StartSegment) base = r.value;
        if (r.kind == Record::End || r.kind == Record::Start) ended = true;
        if (r.kind != Record::Data || r.data.empty()) return true;
        const uint64_t first = r.address + (line[0] == ':' ? 16ull * base : 0);
        // Fits the buffer because the first pass took this record into both the lowest and the
        // highest address.
        std::memcpy(&job->image[size_t(first - start)], r.data.data(), r.data.size());
        return true;
    });
    // Set after the copy, so it wins over file data at that address.
    if (runByte) job->image[kRunByteAddr - start] = 0xFE;
    job->result = ImageResult{4, 0, {100, 100}};
    return true;
}

namespace {

struct AreaRange {
    // Both ends belong to the area.
    uint32_t low, high;
};
// Addresses from 0x0E000 to 0x1BFFF lie in no area: data there is part of the image, but is not
// noted for an area.
const AreaRange kAdapterAreas[IMAGE_ADAPTER_AREAS] = {
    {0x00000, 0x0DFFF}, {0x1C000, 0x1CFFF}, {0x1D000, 0x1DFFF}, {0x1E000, 0x1EFFF},
    {0x1F000, 0x1FFFF}, {0x20000, 0x2FFFF}, {0x30000, 0x3FFFF}, {0x40000, 0x4FFFF},
    {0x50000, 0x5FFFF},
};
const AreaRange kRadioArea = {0x00000, 0xFFFFF};

// The radio image has a single area, so the index is used for the adapter alone and must be below
// the job's area count.
const AreaRange& areaRange(const ImageJob* job, uint32_t i) {
    return job->radio ? kRadioArea : kAdapterAreas[i];
}

} // namespace

// Widens the noted span of the areas that FIRST to LAST touches; low is kept on a 256-byte
// boundary, high is the exact last byte. Data from 0x1CFF0 to 0x1D00F gives area 1 the low 0x1CF00
// and the high 0x1CFFF, and area 2 the low 0x1D000 and the high 0x1D00F. The ends alone are
// tested, which suffices for a record, as it is far shorter than the smallest area of 0x1000
// bytes.
static void imgNoteArea(ImageJob* job, uint64_t first, uint64_t last) {
    const uint64_t a = first & ~0xFFull;
    for (uint32_t i = 0; i < job->areas; ++i) {
        const AreaRange& r = areaRange(job, i);
        if (r.low <= a && a <= r.high) {
            job->areaLow[i] = std::min<uint32_t>(job->areaLow[i], uint32_t(a));
            if (last > r.high) job->areaHigh[i] = std::max(job->areaHigh[i], r.high);
        }
        if (r.low <= last && last <= r.high) {
            job->areaHigh[i] = std::max<uint32_t>(job->areaHigh[i], uint32_t(last));
            if (first < r.low) job->areaLow[i] = std::min(job->areaLow[i], r.low);
        }
    }
}

namespace {

DWORD WINAPI loaderProc(LPVOID arg) {
    auto* job = static_cast<ImageJob*>(arg);
    const bool done = imgLoadRun(job);
    // The flag means that imgLoadDestroy has begun to give up on this thread, so no message is
    // sent any more.
    if (job->stop) return 0;
    if (!done && job->result.error == 0) return 0; // stopped by TM_STOP
    // Set before the message is posted, so that the accessors already answer when the window
    // handles it.
    job->state = done ? 1 : 2;
    if (job->window)
        PostMessageA(job->window, job->message, 0, reinterpret_cast<LPARAM>(&job->result));
    MSG m;
    // Stays until told to stop; the posted pointer leads into the job, which is not freed before
    // imgLoadDestroy.
    while (!job->stop && GetMessageA(&m, nullptr, 0, 0) > 0)
        if (m.message == (WM_USER + 104)) break;
    return 0;
}

} // namespace

// Loads without areas; imgJobArea then answers the whole image for any index.
ImageJob* imgLoadCreate(const char* path, const uint8_t* productBlock, HWND window,
                        UINT message) {
    return imgLoadCreateAreas(path, productBlock, false, false, window, message, false);
}

ImageJob* imgLoadCreateAreas(const char* path, const uint8_t* productBlock, bool runAfterPowerOn,
                             bool radio, HWND window, UINT message) {
    return imgLoadCreateAreas(path, productBlock, runAfterPowerOn, radio, window, message, true);
}

// Checks the file on the caller's thread, so a missing or unsuitable one is answered by null at
// once and not by a message. The path and the product block are copied; PRODUCTBLOCK may be null,
// else it must hold PRODUCT_BLOCK_SIZE bytes.
static ImageJob* imgLoadCreateAreas(const char* path, const uint8_t* productBlock,
                                    bool runAfterPowerOn, bool radio, HWND window, UINT message,
                                    bool withAreas) {
    if (!path) return nullptr;
    auto* job = new (std::nothrow) ImageJob;
    if (!job) return nullptr;
    job->runAfterPowerOn = runAfterPowerOn;
    job->radio = radio;
    job->areas = withAreas ? (radio ? 1 : IMAGE_ADAPTER_AREAS) : 0;
    // A low above the high marks an area without data, and any real address lowers it.
    for (uint32_t i = 0; i < job->areas; ++i)
        job->areaLow[i] = 0xFFFFFFFF;
    job->path = path;
    FILE* f = std::fopen(path, "rb");
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f) std::fclose(f);
        delete job;
        return nullptr;
    }
    // The file's time stamp in local time; tm counts years from 1900 and months from 0, hence the
    // additions.
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    job->year = t.tm_year + 1900;
    job->month = t.tm_mon + 1;
    job->day = t.tm_mday;
    job->hour = t.tm_hour;
    job->minute = t.tm_min;
    job->second = t.tm_sec;
    job->fileSize = uint64_t(st.st_size);
    const int first = std::fgetc(f);
    std::fclose(f);
    // A cheap test of the form: both record kinds begin with one of these characters. The records
    // themselves are checked on the thread.
    if (first != 'S' && first != ':') {
        delete job;
        return nullptr;
    }
    if (productBlock) {
        job->hasProduct = true;
        std::memcpy(job->product, productBlock, PRODUCT_BLOCK_SIZE);
    }
    job->window = window;
    job->message = message;
    // Last, since the thread uses the job's fields from the moment it runs.
    job->thread = CreateThread(nullptr, 0, loaderProc, job, 0, &job->threadId);
    if (!job->thread) {
        delete job;
        return nullptr;
    }
    return job;
}

void imgLoadDestroy(ImageJob* job) {
    if (!job) return;
    PostThreadMessageA(job->threadId, WM_USER + 104, 0, 0);
    // After 3 seconds the flag is raised and a further 200 ms allowed. A thread that is still
    // running keeps its job, which goes into the orphan list undeleted.
    if (WaitForSingleObject(job->thread, kStopWait) != WAIT_OBJECT_0) {
        job->stop = true;
        PostThreadMessageA(job->threadId, WM_USER + 104, 0, 0);
        if (WaitForSingleObject(job->thread, 200) != WAIT_OBJECT_0) {
            std::lock_guard<std::mutex> lk(g_orphanMx);
            orphans().push_back(job);
            return;
        }
    }
    CloseHandle(job->thread);
    delete job;
}

// Answers 0 on success and 1 while the load is running or after it has failed. START and SIZE may
// be null when not wanted.
int imgJobInfo(const ImageJob* job, uint32_t* start, uint32_t* size) {
    if (!job || job->state != 1) return 1;
    if (start) *start = job->start;
    if (size) *size = job->size;
    return 0;
}

const uint8_t* imgJobImage(const ImageJob* job) {
    return job && job->state == 1 ? job->image.data() : nullptr;
}

int imgJobArea(const ImageJob* job, uint32_t area, uint32_t* start, uint32_t* size) {
    if (!job || job->state != 1) return 1;
    if (area >= job->areas) return imgJobInfo(job, start, size);
    const uint32_t lo = job->areaLow[area], hi = job->areaHigh[area];
    const bool data = lo <= hi;
    // An area without data is told by start 0xFFFFFFFF and size 0.
    if (start) *start = data ? lo : 0xFFFFFFFF;
    // Rounds the end up to a 256-byte boundary: low 0x1C000 and high 0x1C234 give 0x300.
    if (size) *size = data ? ((hi + 0x100) & ~0xFFu) - lo : 0;
    return 0;
}

// Points into the job's own buffer and is valid as long as the job. Null for an area without data
// or one that does not lie wholly inside the buffer.
const uint8_t* imgJobAreaData(const ImageJob* job, uint32_t area) {
    uint32_t start = 0, size = 0;
    if (imgJobArea(job, area, &start, &size) != 0 || size == 0 || start < job->start) return nullptr;
    if (uint64_t(start - job->start) + size > job->image.size()) return nullptr;
    return job->image.data() + (start - job->start);
}
