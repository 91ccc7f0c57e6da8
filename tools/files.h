// File-system helpers of the tool: atomic replacement, folders, existence.
#ifndef WDN_TOOLS_FILES_H
#define WDN_TOOLS_FILES_H

#include <functional>
#include <string>
#include <vector>

namespace wdn_tool {

bool path_exists(const std::string& path);
bool is_directory(const std::string& path);
// Creates the folder (one level) unless it exists; false with a message.
bool make_directory(const std::string& path, std::string& error);
// The regular files of a folder whose extension the tool knows, sorted by name.
std::vector<std::string> pictures_in(const std::string& dir);
std::string base_name(const std::string& path);  // without folder
std::string strip_extension(const std::string& name);
std::string join_path(const std::string& dir, const std::string& name);

// Writes `path` through a temporary file in the same folder, renamed over `path` only once
// `write(tmpPath, error)` has succeeded; on failure the temporary file is removed and `path` is
// untouched.
bool write_atomically(const std::string& path, const std::function<bool(const std::string&, std::string&)>& write,
                      std::string& error);

} // namespace wdn_tool

#endif
