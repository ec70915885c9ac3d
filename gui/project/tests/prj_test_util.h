// A private file or folder in the test's own folder, and a file's text.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string testFile(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new folder named PREFIX plus six characters; empty when it cannot be made.
inline std::string testFolder(const char* prefix) {
    std::string t = testFile(prefix) + "XXXXXX";
    return mkdtemp(&t[0]) ? t : std::string();
}

// Removes DIR with everything in it, read-only entries too; true when gone.
inline bool removeFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
    return !fs::exists(dir);
}
