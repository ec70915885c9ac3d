// Recognises a device file by its fixed 80-byte header and names its series
// through the [Series] section of the installer's INI file.
#pragma once
#include <cstdint>
#include <string>

constexpr size_t kDfHeaderSize = 80;

class CDevFileHeader {
  public:
    // 1 when PATH is a device file whose series INI knows, else 0; the
    // series name is kept on success.
    int ReadHeader(std::string path, std::string ini);
    std::string SeriesName() const { return m_series; }

    uint16_t Version() const { return uint16_t(m_header[40] | m_header[41] << 8); }
    uint8_t Edition() const { return m_header[42]; }
    // The name at offset 52, at most its 16 bytes.
    std::string DeviceName() const;
    // "%c%x.%02x%c": V3.10 and a blank, or E3.10b.
    std::string VersionText() const;
    const uint8_t* Bytes() const { return m_header; }

  private:
    uint8_t m_header[kDfHeaderSize] = {};
    std::string m_series;
};
