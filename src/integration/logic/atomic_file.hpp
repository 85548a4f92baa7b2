#pragma once
// Replacing a file so that a crash or power cut leaves either the old or the
// new content, never a truncated mix.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nelv::integration {

// Writes `content` to a new file beside `path`, flushes it to disk and renames
// it over `path`. The new file gets mode 0666 less the umask, as a file
// created in place would. On failure `path` is untouched and the temporary
// file is removed; the error names the failed step and the OS error.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content);

}  // namespace nelv::integration
