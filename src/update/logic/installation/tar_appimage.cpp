#include "update/logic/installation/tar_appimage.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "platform/logic/c_handle.hpp"
#include "update/logic/installation/new_file.hpp"

namespace nelv::update {
namespace {

using ArchiveReader = platform::UniqueHandle<archive, archive_read_free>;

constexpr std::size_t kCopyChunk = 1 << 20;

std::string archive_message(archive* reader) {
  const char* message = archive_error_string(reader);
  return message ? message : "the archive cannot be read";
}

bool is_chosen_entry(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  // A hard link's entry carries no content of its own, and an empty file is
  // no program: installing either would leave the user nothing to start.
  return path && has_appimage_extension(path) && archive_entry_filetype(entry) == AE_IFREG &&
         !archive_entry_hardlink(entry) && archive_entry_size(entry) > 0;
}

std::expected<void, std::string> copy_entry(archive* reader,
                                            const std::filesystem::path& destination,
                                            mode_t permissions) {
  auto file = create_new_file(destination);
  if (!file) return std::unexpected(file.error().message());
  std::vector<unsigned char> chunk(kCopyChunk);
  for (;;) {
    const la_ssize_t read = archive_read_data(reader, chunk.data(), chunk.size());
    if (read < 0) return std::unexpected(archive_message(reader));
    if (read == 0) break;
    if (auto error = platform::write_all(file->get(),
                                         std::span(chunk).first(static_cast<std::size_t>(read))))
      return std::unexpected(error.message());
  }
  if (auto error = finish_new_file(std::move(*file), permissions)) {
    return std::unexpected(error.message());
  }
  return {};
}

}  // namespace

bool has_appimage_extension(std::string_view archive_path) {
  while (archive_path.ends_with('/')) archive_path.remove_suffix(1);
  const std::string_view name = archive_path.substr(archive_path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "AppImage";
}

std::expected<bool, std::string> unpack_appimage_entry(std::span<const unsigned char> package,
                                                       const std::filesystem::path& destination,
                                                       mode_t permissions) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return std::unexpected("cannot allocate an archive reader");
  // Only what an AppImage release is packed as: tar, compressed with gzip.
  if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
      archive_read_support_format_tar(reader.get()) != ARCHIVE_OK) {
    return std::unexpected(archive_message(reader.get()));
  }
  // Bytes that do not even open as a tar archive hold no entry to take.
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return false;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF || status == ARCHIVE_FATAL) return false;
    if (status == ARCHIVE_RETRY || !is_chosen_entry(entry)) continue;
    if (auto copied = copy_entry(reader.get(), destination, permissions); !copied) {
      return std::unexpected(copied.error());
    }
    return true;
  }
}

}  // namespace nelv::update
