// Plain text files: the whole-file read of text mode and the line reader
// against the file split by hand, across the 49,152-byte chunks, with long
// lines, carriage returns and final newlines; the tab width by extension.
#include "src_file.h"

#include "dbgopt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string tempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

std::string writeFile(const char* name, const std::string& text) {
    const std::string p = tempPath(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// The lines as text mode sees them: split at "\n", "\r" dropped, the rest
// after the last "\n" a last line.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '\n')
            out.emplace_back();
        else if (c != '\r')
            out.back() += c;
    }
    return out;
}

// The reader's line: up to the first "\r" of the line.
std::string readerForm(const std::string& line) {
    return line.substr(0, line.find('\r'));
}

// Lines of many lengths, some with "\r\n", so that line ends fall on both
// sides of every chunk border; LONGLINE (0: none) bytes in the middle.
std::string mixedText(size_t longLine) {
    std::string t;
    for (int i = 0; t.size() < 3 * SRC_CHUNK + 5000; ++i) {
        t += "line " + std::to_string(i) + std::string(size_t(i * 37 % 300), 'x');
        t += i % 5 == 0 ? "\r\n" : "\n";
        if (i == 400 && longLine) t += std::string(longLine, 'L') + "\n";
        if (i % 97 == 0) t += "\n"; // an empty line
    }
    return t;
}

void expectReaderMatches(const std::string& path, const std::string& text) {
    std::vector<std::string> want = split(text);
    // The reader knows no empty line after a final newline.
    // nor a line in an empty file.
    if (text.empty() || text.back() == '\n') want.pop_back();
    CSrcReader r(path.c_str());
    for (size_t i = 0; i < want.size(); ++i) {
        std::string got;
        ASSERT_EQ(r.ReadLine(uint32_t(i + 1), got), 1) << "line " << i + 1;
        ASSERT_EQ(got, readerForm(want[i])) << "forwards, line " << i + 1;
    }
    std::string past;
    EXPECT_EQ(r.ReadLine(uint32_t(want.size() + 1), past), 0) << "past the last line";
    // Backwards from the end, line by line, across the same borders.
    if (want.empty()) return;
    ASSERT_EQ(r.SeekLine(uint32_t(want.size())), 0);
    for (size_t i = want.size(); i >= 1 && !want.empty(); --i) {
        ASSERT_EQ(r.SeekLine(uint32_t(i)), 0) << "line " << i;
        std::string got;
        ASSERT_EQ(r.NextLine(1, &got), 0);
        ASSERT_EQ(got, readerForm(want[i - 1])) << "backwards, line " << i;
        ASSERT_EQ(r.SeekLine(uint32_t(i)), 0);
        if (i > 1) {
            ASSERT_EQ(r.PrevLine(), 0);
        }
    }
    EXPECT_EQ(r.PrevLine(), 1) << "at line 1";
}

TEST(SrcText, WholeReadAndReaderMatchTheFileAcrossChunkBorders) {
    const std::string text = mixedText(0);
    ASSERT_GT(text.size(), size_t(3 * SRC_CHUNK));
    const std::string path = writeFile("mixed.txt", text);
    std::vector<std::string> lines{"stale"};
    ASSERT_EQ(srcReadTextFile(path.c_str(), lines), 0);
    EXPECT_EQ(lines, split(text));
    expectReaderMatches(path, text);
}

// A line of 100 KB: both readers advance past it (the window grows) and
// give it whole, forwards and backwards.
TEST(SrcText, ALineLongerThanAChunkIsReadWhole) {
    for (size_t len : {size_t(SRC_CHUNK), size_t(SRC_CHUNK) - 1, size_t(100 * 1024)}) {
        const std::string text = mixedText(len);
        const std::string path = writeFile("long.txt", text);
        std::vector<std::string> lines;
        ASSERT_EQ(srcReadTextFile(path.c_str(), lines), 0) << len;
        EXPECT_EQ(lines, split(text)) << len;
        expectReaderMatches(path, text);
    }
    // The whole file one line, no newline at all.
    const std::string one(150 * 1024, 'q');
    const std::string path = writeFile("one.txt", one);
    std::vector<std::string> lines;
    ASSERT_EQ(srcReadTextFile(path.c_str(), lines), 0);
    EXPECT_EQ(lines, std::vector<std::string>{one});
    expectReaderMatches(path, one);
}

TEST(SrcText, FinalNewlineEmptyLinesAndMissingFiles) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"x\ny\n", {"x", "y", ""}},
        {"x\ny", {"x", "y"}},
        {"", {""}},
        {"\n", {"", ""}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"one\ntwo\nthree\n\nfive", {"one", "two", "three", "", "five"}},
    };
    for (const Case& c : cases) {
        const std::string path = writeFile("small.txt", c.text);
        std::vector<std::string> lines;
        ASSERT_EQ(srcReadTextFile(path.c_str(), lines), 0) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        expectReaderMatches(path, c.text);
    }
    // Line 3, then line 2; the empty fourth line reads empty.
    const std::string path = writeFile("small.txt", "one\ntwo\nthree\n\nfive");
    CSrcReader r(path.c_str());
    std::string s3, s2, s4;
    EXPECT_EQ(r.ReadLine(3, s3), 1);
    EXPECT_EQ(r.ReadLine(2, s2), 1);
    EXPECT_EQ(r.ReadLine(4, s4), 1);
    EXPECT_EQ(s3, "three");
    EXPECT_EQ(s2, "two");
    EXPECT_EQ(s4, "");
    EXPECT_EQ(r.CurrentLine(), 5u);

    const std::string gone = tempPath("no-such-file.txt");
    std::vector<std::string> lines{"kept"};
    EXPECT_EQ(srcReadTextFile(gone.c_str(), lines), SRC_FILE_NOT_FOUND);
    EXPECT_EQ(lines, std::vector<std::string>{"kept"});
    CSrcReader missing(gone.c_str());
    std::string out;
    EXPECT_EQ(missing.ReadLine(1, out), 0);
    EXPECT_EQ(missing.SeekLine(3), 2);
    EXPECT_EQ(missing.Rewind(), 0);
}

TEST(SrcText, TabWidthByExactExtensionElseTheLastStarElseEight) {
    struct Case {
        std::vector<std::pair<const char*, int>> table;
        const char* path;
        int width;
    } cases[] = {
        {{{"*.*", 2}, {"*.c", 4}}, "/w/main.c", 4},   // star before the match
        {{{"*.c", 4}, {"*.*", 2}}, "/w/main.c", 4},   // star after it
        {{{"*.*", 2}, {"*.s", 4}, {"*.*", 4}}, "/w/main.c", 4}, // the last star
        {{{"*.*", 2}, {"*.C", 8}}, "/w/MAIN.c", 8},   // case aside
        {{{"*.c", 2}, {"*.c", 4}}, "/w/main.c", 2},   // the first match
        {{{"*.s", 4}}, "/w/main.c", 8},
        {{}, "/w/main.c", 8},
        {{{"*.c", 4}}, "/w/makefile", 8},
    };
    dbgOptSettings& s = optSettings();
    optTabSlot saved[OPT_TAB_SLOTS + 1];
    std::memcpy(saved, s.tabs, sizeof saved);
    for (const Case& c : cases) {
        std::memset(s.tabs, 0, sizeof s.tabs);
        for (size_t i = 0; i < c.table.size(); ++i) {
            std::strcpy(s.tabs[i].pattern, c.table[i].first);
            s.tabs[i].size = uint8_t(c.table[i].second);
        }
        EXPECT_EQ(srcTabWidthFor(c.path), c.width) << c.path << " entries " << c.table.size();
    }
    // The table ends at its first empty entry.
    std::memset(s.tabs, 0, sizeof s.tabs);
    std::strcpy(s.tabs[1].pattern, "*.c");
    s.tabs[1].size = 2;
    EXPECT_EQ(srcTabWidthFor("/w/main.c"), 8);
    std::memcpy(s.tabs, saved, sizeof saved);
}

} // namespace
