// The Intel HEX, S-record and Tektronix HEX readers over the same bytes, into a sink that
// checks what it is given.
#include "fio_text.h"

#include <cstdlib>

namespace {
struct Sink : FioDataSink {
    int data(uint32_t, const uint8_t* bytes, uint32_t count) override {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
            sum += bytes[i]; // every byte handed over is readable
        return sum == 0xFFFFFFFF ? 1 : 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int (*const readers[])(FILE*, uint32_t, FioDataSink&) = {fioReadHex, fioReadSrec, fioReadTek};
    for (auto reader : readers) {
        FILE* f = fmemopen(const_cast<uint8_t*>(data), size ? size : 1, "rb");
        if (!f) continue;
        Sink sink;
        if (size) reader(f, reader == fioReadHex ? 0x100 : 0, sink);
        fclose(f);
    }
    return 0;
}
