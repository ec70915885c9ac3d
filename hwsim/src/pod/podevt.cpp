// The ORBPOD's event detectors.
#include "podevt.h"

namespace hwsim {

namespace {

// Word values and masks alternate, hence the stride of 8 from both kWordValue and kWordMask.
constexpr uint32_t kExecAddr = 0x8010000, kExecCtl = 0x8010200;
constexpr uint32_t kPreAddr = 0x8010020, kPreCtl = 0x8010300;
constexpr uint32_t kByteAddr = 0x8011000, kByteData = 0x801102C, kByteCtl = 0x8011060;
constexpr uint32_t kWordAddr = 0x8011020, kWordValue = 0x801104C, kWordMask = 0x8011050;
constexpr uint32_t kWordCtl = 0x8011080;
constexpr uint32_t kIntgIn = 0x8012000, kIntgCtl = 0x8012028, kMatrix = 0x8013000;

bool ranged(uint8_t cond) {
    return cond == 5 || cond == 6;
}

} // namespace

// Both bounds belong to the range: 5 accepts them and 6 rejects them. Codes not listed match
// nothing, which leaves a channel with condition 0 idle.
bool PodEvents::Chan::addrOk(uint32_t a) const {
    switch (cond) {
    case 1:
        return a == start;
    case 3:
        return a >= start;
    case 4:
        return a <= start;
    case 5:
        return a >= start && a <= end;
    case 6:
        return a < start || a > end;
    case 7:
        return true;
    default:
        return false;
    }
}

// device-side choice: mask bits are the data bits not compared; codes 1-4
// all compare one value.
bool PodEvents::Chan::dataOk(uint16_t v) const {
    // With mask 0xF0 and value 0x35, the data 0xA5 matches, since both reduce to 0x05. Range
    // bounds are masked the same way before the comparison.
    const uint16_t keep = uint16_t(~mask);
    const uint16_t x = v & keep;
    switch (dcond) {
    case 1:
    case 2:
    case 3:
    case 4:
        return x == (value & keep);
    case 5:
        return x >= (lower & keep) && x <= (upper & keep);
    case 6:
        return x < (lower & keep) || x > (upper & keep);
    default:
        return true;
    }
}

// A control word of 0x0315 gives address condition 5, data condition 1 and a pass count of 3. A
// pass count of 0 is taken as 1.
void PodEvents::readCtl(Chan& c, uint32_t ctl) {
    c = Chan{};
    c.cond = uint8_t(ctl & 0xF);
    c.dcond = uint8_t(ctl >> 4 & 7);
    c.pass = uint16_t(ctl >> 8 & 0xFF);
    if (!c.pass) c.pass = 1;
}

// device-side choice: a channel fires at every PASS-th hit.
bool PodEvents::fires(Chan& c) {
    // Each call counts as a hit, so callers must test the match first. With a pass count of 3 the
    // channel fires at hits 3, 6 and 9.
    if (++c.count < c.pass) return false;
    c.count = 0;
    return true;
}

// PodCpu::start calls this before each run. The detectors then work from these copies, so register
// writes during the run take effect at the next start.
void PodEvents::arm(const PodSpace& s) {
    // A ranged channel holds the end; its successor holds the start.
    auto place = [&](Chan& c, uint32_t base, uint32_t stride, int c0, int n) {
        // The successor wraps round: a ranged channel 7 of 8 takes its end from slot 7 and its
        // start from slot 0. The index is returned for unranged channels too, because the data
        // range is paired the same way.
        const int next = (c0 + 1) % n;
        if (ranged(c.cond)) {
            c.end = s.word(base + stride * uint32_t(c0));
            c.start = s.word(base + stride * uint32_t(next));
        } else {
            c.start = s.word(base + stride * uint32_t(c0));
        }
        return next;
    };
    for (int c = 0; c < 8; ++c) {
        readCtl(exec_[c], s.word(kExecCtl + 4u * c));
        place(exec_[c], kExecAddr, 4, c, 8);
    }
    for (int c = 0; c < 8; ++c) {
        Chan& ch = byte_[c];
        readCtl(ch, s.word(kByteCtl + 4u * c));
        const int next = place(ch, kByteAddr, 4, c, 8);
        const uint32_t d = s.word(kByteData + 4u * c);
        ch.access = uint8_t(d >> 8 & 3);
        ch.mask = uint16_t(d >> 16 & 0xFF);
        // The channel's own data serves as the single value and as the upper bound; the lower
        // bound comes from the successor. dataOk picks by data condition.
        ch.value = ch.upper = uint16_t(d & 0xFF);
        ch.lower = uint16_t(s.word(kByteData + 4u * next) & 0xFF);
    }
    for (int c = 0; c < 2; ++c) {
        Chan& ch = word_[c];
        readCtl(ch, s.word(kWordCtl + 4u * c));
        const int next = place(ch, kWordAddr, 4, c, 2);
        const uint32_t v = s.word(kWordValue + 8u * c);
        ch.access = uint8_t(v >> 16 & 3);
        ch.mask = uint16_t(s.word(kWordMask + 8u * c));
        ch.value = ch.upper = uint16_t(v);
        ch.lower = uint16_t(s.word(kWordValue + 8u * next));
    }
    for (int c = 0; c < 16; ++c) {
        Chan& ch = pre_[c];
        ch = Chan{};
        ch.cond = uint8_t(s.word(kPreCtl + 4u * c) & 0xF);
        // Each of these channels has its own pair of address words, so a range borrows nothing
        // from its neighbour.
        if (ranged(ch.cond)) {
            ch.end = s.word(kPreAddr + 8u * c);
            ch.start = s.word(kPreAddr + 8u * c + 4);
        } else {
            ch.start = s.word(kPreAddr + 8u * c);
        }
    }
    // device-side choice: an integrated condition runs its used stages in
    // slot order, each passed by a hit of one of its inputs. With control
    // bit 8 set a non-empty input 0 is a qualifier that lets a stage pass
    // only together with its hit; with bit 8 clear a hit of input 0 sends the
    // sequence back to its first stage. The stage flags and links are kept
    // in the registers but change nothing.
    for (int i = 0; i < 2; ++i) {
        Integrated& g = intg_[i];
        g = Integrated{};
        const uint32_t ctl = s.word(kIntgCtl + 4u * i);
        g.on = ctl & 0x10;
        g.resets = !(ctl & 0x100);
        g.qualifier = s.word(kIntgIn + 20u * i);
        // A set bit switches its slot off, and the used slots are packed together. Control 0x1A
        // turns the condition on with slots 1 and 3 as its two stages.
        for (unsigned slot = 1; slot <= 4; ++slot)
            if (!(ctl >> (slot - 1) & 1)) g.stage[g.stages++] = s.word(kIntgIn + 20u * i + 4 * slot);
        g.pass = uint16_t(ctl >> 16);
        if (!g.pass) g.pass = 1;
        if (!g.stages) g.on = false;
    }
    // Word 0 selects the channels that break; PodCpu reads the other words through matrix() to
    // choose the actions of a fired channel.
    for (uint32_t n = 0; n < 25; ++n)
        matrix_[n] = s.word(kMatrix + 4 * n);
    breakWord_ = matrix_[0];
    broke_ = fired_ = 0;
}

// The lowest matching channel wins, and PodCpu::before turns its index into a break bit. No pass
// count applies here.
int PodEvents::preMatch(uint32_t lin) const {
    for (int c = 0; c < 16; ++c)
        if (pre_[c].addrOk(lin)) return c;
    return -1;
}

// Hits are only noted here and counted in retire(), so several matching accesses in one
// instruction make one hit. A word access also goes to the byte channels as two bytes: 0x1234 at
// 0x100 is checked as 0x34 there and 0x12 at 0x101.
void PodEvents::access(uint32_t lin, uint16_t v, bool write, bool word) {
    const uint8_t kind = write ? 2 : 1;
    auto check = [&](Chan& c, uint32_t a, uint16_t x) {
        if ((c.access & kind) && c.addrOk(a) && c.dataOk(x)) c.hit = true;
    };
    for (Chan& c : byte_) {
        check(c, lin, uint16_t(v & 0xFF));
        if (word) check(c, lin + 1, uint16_t(v >> 8));
    }
    if (word)
        for (Chan& c : word_)
            check(c, lin, v);
}

// Runs once after each executed instruction, when its accesses are noted. Result bits 0-7 are
// execution, 10-17 byte, 18-19 word and 20-21 integrated channels.
bool PodEvents::retire(uint32_t at) {
    uint32_t fired = 0;
    for (int c = 0; c < 8; ++c)
        if (exec_[c].addrOk(at) && fires(exec_[c])) fired |= 1u << c;
    auto taken = [](Chan& c) {
        const bool h = c.hit;
        // The mark is cleared whether or not the channel fires; otherwise the next instruction
        // would count it again.
        c.hit = false;
        return h && fires(c);
    };
    for (int c = 0; c < 8; ++c)
        if (taken(byte_[c])) fired |= 1u << (10 + c);
    for (int c = 0; c < 2; ++c)
        if (taken(word_[c])) fired |= 1u << (18 + c);
    for (int i = 0; i < 2; ++i) {
        Integrated& g = intg_[i];
        if (!g.on) continue;
        // The reset is tested first, so it wins over a stage hit in the same instruction. It
        // leaves the count of completed sequences alone.
        if (g.resets && (fired & g.qualifier)) {
            g.at = 0;
            continue;
        }
        if (!(fired & g.stage[g.at])) continue;
        if (!g.resets && g.qualifier && !(fired & g.qualifier)) continue;
        // At most one stage passes per instruction. With two stages and a pass count of 2, the
        // sequence must complete twice, which takes four stage hits.
        if (++g.at < g.stages) continue;
        g.at = 0;
        if (++g.count < g.pass) continue;
        g.count = 0;
        // The bit is set inside the loop, so integrated channel 1 can take channel 0's firing as
        // an input in the same instruction.
        fired |= 1u << (20 + i);
    }
    fired_ = fired;
    broke_ = fired & breakWord_;
    return broke_ != 0;
}

} // namespace hwsim
