// The adapters' fault switch "fail aCMD|mCMD [N [SKIP]]": after SKIP good
// replies, N replies of the adapter (a) or monitor (m) command CMD (two hex
// digits) with a broken header byte.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace hwsim {

class ReplyFails {
  public:
    // fail aCMD|mCMD [N [SKIP]] (A's words): "ok", or "" when the command
    // word is not of that form.
    std::string set(const std::vector<std::string>& a) {
        if (a.size() < 2 || a.size() > 4 || a[1].size() != 3 || (a[1][0] != 'a' && a[1][0] != 'm'))
            return "";
        Fail& f = fails_[a[1]];
        f.count = a.size() >= 3 ? int(std::strtoul(a[2].c_str(), nullptr, 16)) : 1;
        f.skip = a.size() == 4 ? int(std::strtoul(a[3].c_str(), nullptr, 16)) : 0;
        return "ok";
    }
    // Inverts OUT[AT] when the command of KIND ('a' or 'm') and CODE is
    // switched to fail.
    void apply(char kind, uint8_t code, std::vector<uint8_t>& out, size_t at) {
        static const char kHex[] = "0123456789abcdef";
        const std::string key{kind, kHex[code >> 4], kHex[code & 0xF]};
        auto it = fails_.find(key);
        if (it == fails_.end() || it->second.count <= 0 || out.size() <= at) return;
        if (it->second.skip > 0) {
            --it->second.skip;
            return;
        }
        out[at] ^= 0xFF;
        --it->second.count;
    }

  private:
    struct Fail {
        int count = 0, skip = 0;
    };
    std::map<std::string, Fail> fails_;
};

} // namespace hwsim
