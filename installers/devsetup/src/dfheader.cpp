/*
 * Reads the first 80 bytes of a file, checks them for the device-file marks and turns the series
 * code in them into a name through the INI file. The version, edition and name methods decode the
 * same kept bytes, so they describe a device only after ReadHeader returned 1.
 */
#include "dfheader.h"

#include <devgen.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// A [Series]-style lookup of at most 29 characters; empty when missing.
std::string lookup(const std::string& section, const std::string& key, const std::string& ini) {
    char buf[30] = "";
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buf, sizeof buf, ini.c_str());
    return buf;
}

} // namespace

int CDevFileHeader::ReadHeader(std::string path, std::string ini) {
    // Cleared first, so a failed read on a reused object leaves no old series name behind.
    m_series.clear();
    {
        std::ifstream f(path, std::ios::binary);
        if (!f) return 0;
        f.read(reinterpret_cast<char*>(m_header), kDfHeaderSize);
        if (size_t(f.gcount()) != kDfHeaderSize) return 0;
    }
    if (m_header[0] != 0x1A || std::memcmp(&m_header[1], devgen::kNotice, 30) != 0 ||
        m_header[35] != 0)
        return 0;
    // The code byte is taken as signed: 0xFF looks up the key "-1".
    std::string series = lookup("Series", std::to_string(int(int8_t(m_header[36]))), ini);
    if (series.empty()) return 0;
    // A "$" value names a second section, searched by bytes 48 and 49, low byte first: 0x34 0x12
    // gives the key "1234".
    if (series[0] == '$') {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", unsigned(m_header[48] | m_header[49] << 8));
        series = lookup(series.substr(1), id, ini);
        if (series.empty()) return 0;
    }
    m_series = series;
    return 1;
}

std::string CDevFileHeader::DeviceName() const {
    const char* p = reinterpret_cast<const char*>(&m_header[52]);
    return std::string(p, strnlen(p, 16));
}

std::string CDevFileHeader::VersionText() const {
    char buf[16];
    const uint16_t v = Version();
    const uint8_t e = Edition();
    std::snprintf(buf, sizeof buf, "%c%x.%02x%c", e ? 'E' : 'V', v >> 8, v & 0xFF, e ? e : ' ');
    return buf;
}
