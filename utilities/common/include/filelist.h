// Folder listings of the update pages ("*.HEX", "*.XSVF"): names matched
// by their extension without regard to case, and the paths the pages build.
#pragma once
#include <string>
#include <vector>

// True when NAME ends in "." and EXT, compared without regard to case.
bool utilHasExtension(const std::string& name, const char* ext);
// The regular files of FOLDER (empty: the current folder) that have EXT,
// sorted by name; empty when the folder cannot be read.
std::vector<std::string> utilListFiles(const std::string& folder, const char* ext);
// PATH made absolute: a path that does not begin with a slash or backslash
// is taken relative to BASE (empty: the current folder); "." and ".." are
// resolved, backslashes become slashes.
std::string utilAbsolutePath(const std::string& path, const std::string& base);
// The folder of PATH with its trailing slash ("" when it has none), and
// the name after it.
std::string utilFolderOf(const std::string& path);
std::string utilNameOf(const std::string& path);
