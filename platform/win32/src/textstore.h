// Text files shared by the registry and the profiles: where they live, and a
// locked read-modify-write that replaces the file atomically.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "win32/types.h"

namespace mvxw32 {

// $MVX_REGISTRY, else $XDG_CONFIG_HOME/mvx/registry.ini ($HOME/.config).
std::string registryPath();
// The folder of the registry file (stands in for the Windows folder).
std::string registryFolder();
// Creates a folder and its parents; true when it exists afterwards.
bool makeFolders(const std::string& dir);

// Reads a whole file. False when it cannot be read (absent counts as empty
// and true, with exists set false).
bool readTextFile(const std::string& path, std::string& text, bool* exists = nullptr);

// Under an exclusive lock on "path.lock", reads the file, lets edit change the
// text (edit returns false to leave the file alone), then writes it to a
// temporary file in the same folder and renames it over. Returns a Win32 error.
DWORD rewriteTextFile(const std::string& path,
                      const std::function<bool(std::string& text, bool exists)>& edit);

// ASCII case-insensitive comparison, as Windows compares key and section names.
bool sameName(std::string_view a, std::string_view b);

} // namespace mvxw32
