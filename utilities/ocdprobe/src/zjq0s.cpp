// The ZJQ0S connection check of mode 5 through the TAPSTICK+'s own
// firmware: clock, power, reset line, ID code and the version lines;
// nothing is written to the chip's flash.
#include "app.h"

#include <windows.h>

#include <cstring>

bool CCheckerDlg::chkZjq0sPlusCheck() {
    const uint8_t option = 5;
    uint8_t text[48] = {};
    if (m_cmd.adapter(0x0C, &option) != 0 || m_cmd.adapter(0x01, nullptr, text) != 0) return false;
    size_t n = 1;
    while (n < 48 && text[n] && text[n] != ' ')
        ++n;
    std::memcpy(m_boardText, text, n);
    m_boardText[n] = 0;
    if (m_cmd.adapter(0x0E, nullptr, m_board) != 0 ||
        m_cmd.adapter(0x15, nullptr, m_ctlBoard) != 0)
        return false;
    m_boardPrint = 2;
    ChkTarget t;
    if (!chkMeasureTarget(0, 4.300000000000001, t)) return false;
    const double volt = t.volt;
    const uint32_t hz = t.hz;
    const uint8_t* state = t.state;
    if (volt <= 1.8) chkLog("Target Power: OFF\r\n");
    if (hz == 0 || volt <= 1.8) return false;
    if (m_cmd.adapter(0x02, m_useIdCode ? m_idCode : m_defaultIdCode) != 0) return false;
    int r = m_cmd.adapterMode(0x23);
    if (r == 1) {
        if (!chkPingAndStop()) return false;
        uint8_t ver[2] = {};
        const uint8_t zero = 0;
        m_cmd.monitor(0x40, {}, 2, ver);
        m_cmd.monWrite4A(0xFB0C, 1, &zero);
        chkLog("Retry...\r\n");
        r = m_cmd.adapterMode(0x23);
    }
    if (r == 0) {
        uint8_t ver[2] = {};
        if (m_cmd.monitor(0x40, {}, 2, ver) != 1) return false;
        if (ver[0] != 1) {
            chkLog("Target Power: %.2fV [%s]\r\n", volt, "OK");
        } else {
            uint8_t poc = 0;
            if (m_cmd.adapter(0x0F, nullptr, &poc) != 0) return false;
            chkLog("Target Power: %s\r\n", poc & 1 ? "ON" : "POC");
        }
        chkLog("Target Reset: %s\r\n", state[2] == 2 ? "HIGH" : "LOW");
        chkLog("OCD Control Code V%d.%02d\r\n", ver[0], ver[1]);
        chkLog("TAPSTICK ZJQ0S %02x%02x %c %s\r\n", m_board[2], m_board[3], m_board[1] + 0x40,
               m_boardText);
        chkLog("Control Board      %02x%02x %02d.%02d\r\n", m_ctlBoard[0], m_ctlBoard[1],
               m_ctlBoard[2], m_ctlBoard[3]);
        m_boardPrint = 0;
        if (ver[0] != 1) return true;
        uint8_t b[8] = {};
        if (m_cmd.monRead49(0xF8F0, 8, b) != 1) return false;
        chkLog("I/O Board           %02x%02x ", b[3], b[2]);
        chkLog("%02d.%02d ", b[1], b[0]);
        chkLog("%02d.%02d", b[5], b[4]);
        std::string pad(b[7], ' ');
        chkLog("%s\r\n", pad.c_str());
        return true;
    }
    if (r == 1) chkLog("Communication Error\r\n");
    if (r == 2) chkLog("Incorrect ID code\r\n");
    if (r == 3) chkLog("Incorrect ID code. Flash erase done.\r\n");
    return false;
}
