// The "I/O Port" section and the removal of the user ports.
#include "ioport.h"

#include <sf_list.h>

#include <mvxcore.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Converts user I/O ports between the SFR window's rows, the kernel and text lines in a settings
// section. Saving collects the rows with userPorts and writes a count and one formatted line for
// each; loading parses the lines, defines the ports in the kernel and tells the window when its
// rows exist. ioFormatPort and ioParsePort must stay in step, since one reads what the other
// writes.
const char kSection[] = "I/O Port";
// One read and one write bit for each width: 0x10 and 0x20 for 8 bits, 0x40 and 0x80 for 16, 0x100
// and 0x200 for 32.
constexpr uint16_t kReadBits = 0x10 | 0x40 | 0x100;
constexpr uint16_t kWriteBits = 0x20 | 0x80 | 0x200;
constexpr size_t kNameMax = 15;

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // Empty tokens are kept, so positions stay fixed: "A,,8" gives three tokens.
        out.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

// The SFR window's user-port rows, built first when there are none.
std::vector<ioPort> userPorts() {
    if (!sfRowsExist()) sfBuildRows(1);
    std::vector<ioPort> out;
    sfRow* cur = nullptr;
    // cur carries the position from call to call and must start as null; 2 means another row was
    // delivered.
    while (sfUserPortsToList(&cur) == 2) {
        ioPort p;
        p.name = cur->name;
        p.flags = cur->perm;
        p.size = cur->widthCode;
        p.access = cur->rwFlags;
        p.area = cur->source == SF_SRC_MEMPORT ? 2 : 1;
        p.address = cur->address;
        out.push_back(p);
    }
    return out;
}

std::string iopKey(int i) {
    return "IOP" + std::to_string(i);
}

} // namespace

std::string ioFormatPort(const ioPort& p) {
    const bool r = (p.access & kReadBits) != 0, w = (p.access & kWriteBits) != 0;
    const char* rw = r && w ? "rw" : w ? "w" : "r";
    char text[64];
    // The size is half the width in bits, so 4 is written as 8. The 0 before the address lets one
    // that begins with a letter start with a digit, as in "P1,rw,8,IO,0ff20".
    std::snprintf(text, sizeof text, "%s%s,%d,%s,0%x", (p.flags & 4) ? ",p" : ",", rw,
                  int(p.size) * 2, p.area == 2 ? "MEM" : "IO", unsigned(p.address));
    return p.name + text;
}

bool ioParsePort(const char* value, ioPort* out) {
    const std::vector<std::string> t = split(value ? value : "");
    // Tokens after the fifth are ignored.
    if (t.size() < 5) return false;
    ioPort p;
    p.name = t[0];
    if (p.name.empty() || p.name.size() > kNameMax) return false;
    std::string acc = t[1];
    p.flags = 1;
    if (!acc.empty() && acc[0] == 'p') {
        p.flags = 5;
        acc.erase(0, 1);
    }
    uint16_t bits = 0;
    if (!acc.empty() && acc[0] == 'r') bits |= 0x10;
    if ((acc.size() > 0 && acc[0] == 'w') || (acc.size() > 1 && acc[1] == 'w')) bits |= 0x20;
    char* end = nullptr;
    const long width = std::strtol(t[2].c_str(), &end, 10);
    if (end == t[2].c_str() || *end || (width != 8 && width != 16 && width != 32)) return false;
    p.size = uint16_t(width / 2);
    // Moves the 8-bit pair to its width: 16 shifts by 2, so read and write 0x30 become 0xC0; 32
    // shifts by 4 and gives 0x300.
    p.access = uint16_t(bits << (2 * (width / 16)));
    if (t[3].empty()) return false;
    p.area = t[3][0] == 'I' ? 1 : 2;
    if (t[4].empty() || CmnChgAdr(t[4].c_str(), &p.address) != 0) return false;
    *out = p;
    return true;
}

int ioWriteSection(envStore* s) {
    const std::vector<ioPort> ports = userPorts();
    if (int rc = envSetSection(s, kSection)) return rc;
    if (int rc = envWriteNamedKey(s, "Line", std::to_string(ports.size()).c_str())) return rc;
    for (size_t i = 0; i < ports.size(); ++i)
        if (int rc = envWriteNamedKey(s, iopKey(int(i)).c_str(), ioFormatPort(ports[i]).c_str()))
            return rc;
    return envEndSection(s);
}

int ioReadSection(envStore* s) {
    if (int rc = envSelectSection(s, kSection)) return rc;
    char v[ENV_VALUE_MAX + 1] = "";
    // A missing or non-numeric count gives 0 and defines no ports.
    const int line = envReadNamedKey(s, "Line", v) == 0 ? std::atoi(v) : 0;
    // No more entries than keys in a row from IOP0, whatever "Line" says.
    std::vector<std::string> values;
    for (int i = 0; i < line; ++i) {
        v[0] = 0;
        if (envReadNamedKey(s, iopKey(i).c_str(), v) != 0 || !v[0]) break;
        values.push_back(v);
    }
    // Asked once before the loop; without rows there is nothing to notify, and userPorts builds
    // them when needed.
    const bool rows = sfRowsExist();
    for (size_t i = values.size(); i-- > 0;) {
        ioPort p;
        if (!ioParsePort(values[i].c_str(), &p)) continue;
        if (SfrAddUDefName(p.name.c_str(), p.area, 0, p.flags, 0, p.size, p.address, p.access,
                           0xFFFF, 0) == 0 &&
            rows)
            sfPortChanged(p.name.c_str(), SF_PORT_ADDED);
    }
    return 0;
}

void ioDeleteUserPorts() {
    // userPorts returns copies, so the loop does not depend on the rows it is removing.
    for (const ioPort& p : userPorts()) {
        SfrDelUDefName(p.name.c_str());
        sfPortChanged(p.name.c_str(), SF_PORT_DELETED);
    }
}

int ioSaveProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    return ioWriteSection(&store);
}

int ioLoadProject(prjKeyCtx* ctx) {
    envStore store{};
    envOpenProjectStore(&store, ctx->path);
    // The result is dropped, so a project without this section still loads.
    ioReadSection(&store);
    return 0;
}
