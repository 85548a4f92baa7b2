#pragma once
// Taking the AppImage out of a gzip-compressed tar package.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace nelv::update {

// Whether an archive path names a file with the extension "AppImage": the
// text after the last dot of its last component, which must not start with
// that dot (".AppImage" alone has none).
bool has_appimage_extension(std::string_view archive_path);

// Writes the content of the archive's first regular file whose path has the
// AppImage extension to `destination`, a new file, with `permissions`: the
// entry's own are the packer's, and one that lost its execute bit would
// install a program that cannot start. Only the content is
// taken from the archive: links, devices and directories are passed over,
// and no path of the archive is used. Entries that cannot be read are
// skipped. Gives false when there is no such entry (or no readable tar at
// all), the library's or the system's message when writing it fails.
std::expected<bool, std::string> unpack_appimage_entry(std::span<const unsigned char> package,
                                                       const std::filesystem::path& destination,
                                                       mode_t permissions);

}  // namespace nelv::update
