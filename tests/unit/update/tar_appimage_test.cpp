#include "update/logic/installation/tar_appimage.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/logic/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

struct Entry {
  std::string path;
  unsigned type;  // AE_IFREG, AE_IFLNK, AE_IFDIR
  std::string content_or_target;
  int mode = 0644;
  // When set, the entry is written without data, whatever content_or_target holds.
  std::string hardlink;  // a hard link to this earlier entry
};

// A gzip-compressed tar, written in memory with libarchive.
Bytes tar_gz(const std::vector<Entry>& entries) {
  // A fixed 1 MiB buffer that the whole compressed archive must fit into. libarchive stores the
  // number of bytes written in used.
  Bytes out(1 << 20);
  size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  // The filter and the format must be chosen before the archive is opened.
  archive_write_set_format_pax_restricted(writer);
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.mode);
    if (!e.hardlink.empty()) archive_entry_set_hardlink(entry, e.hardlink.c_str());
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content_or_target.c_str());
    const bool has_data = e.type == AE_IFREG && e.hardlink.empty();
    // The size goes into the header ahead of the data, so it has to be known here. Links and
    // directories declare zero.
    archive_entry_set_size(entry, has_data ? e.content_or_target.size() : 0);
    archive_write_header(writer, entry);
    if (has_data)
      archive_write_data(writer, e.content_or_target.data(), e.content_or_target.size());
    archive_entry_free(entry);
  }
  // Closing flushes the remaining compressed data, so used is final only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  out.resize(used);
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TarAppImage : public testing::Test {
 protected:
  platform::TempDir dir_ = *platform::TempDir::create(fs::temp_directory_path(), "nelv-tar-test-");
  fs::path destination_ = dir_.path() / "NelvMusic.AppImage";
};

TEST(AppImageExtension, IsTheLastComponentsExtensionExactly) {
  struct Case {
    const char* path;
    bool expected;
  };
  // A trailing slash does not hide the extension, while a name that is nothing but ".AppImage"
  // counts as a hidden file without one. The comparison is case-sensitive.
  for (const Case& c : std::vector<Case>{
           {"NelvMusic.AppImage", true},
           {"release/NelvMusic_1.56.7_amd64.AppImage", true},
           {"a.b.AppImage", true},
           {"NelvMusic.AppImage/", true},
           {"NelvMusic.appimage", false},
           {"NelvMusic.AppImage.zsync", false},
           {"release.AppImage/README", false},
           {".AppImage", false},
           {"dir/.AppImage", false},
           {"AppImage", false},
           {"", false},
       }) {
    EXPECT_EQ(has_appimage_extension(c.path), c.expected) << c.path;
  }
}

TEST_F(TarAppImage, TakesTheFirstRegularAppImageFileWithTheModeGivenNotItsOwn) {
  const Bytes package = tar_gz({
      {"README", AE_IFREG, "notes\n"},
      {"dir.AppImage", AE_IFDIR, "", 0755},
      {"empty.AppImage", AE_IFREG, "", 0755},
      {"link.AppImage", AE_IFLNK, "/etc/passwd", 0777},
      {"bin/NelvMusic.AppImage", AE_IFREG, "the program", 04751},
      {"hard.AppImage", AE_IFREG, "", 0755, "bin/NelvMusic.AppImage"},
      {"later.AppImage", AE_IFREG, "not this one", 0755},
  });
  ASSERT_EQ(unpack_appimage_entry(package, destination_, 0750), true);
  EXPECT_EQ(read_text(destination_), "the program");
  EXPECT_FALSE(fs::is_symlink(destination_));
  struct stat written;
  ASSERT_EQ(::stat(destination_.c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 07777, 0750u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), {}), 1) << "nothing else unpacked";
}

TEST_F(TarAppImage, ArchivesWithoutSuchAFileWriteNothing) {
  for (const Bytes& package : {
           tar_gz({{"README", AE_IFREG, "notes\n"}, {"link.AppImage", AE_IFLNK, "/bin/sh"}}),
           Bytes{0x1F, 0x8B, 0x08, 0x00, 'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'},
       }) {
    EXPECT_EQ(unpack_appimage_entry(package, destination_, 0755), false);
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination_)));
  }
}

TEST_F(TarAppImage, NeverWritesThroughWhatIsAlreadyAtTheDestination) {
  const fs::path target = dir_.path() / "target";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, destination_);
  auto unpacked =
      unpack_appimage_entry(tar_gz({{"x.AppImage", AE_IFREG, "new"}}), destination_, 0755);
  ASSERT_FALSE(unpacked);
  EXPECT_EQ(unpacked.error(), std::make_error_code(std::errc::file_exists).message());
  EXPECT_EQ(read_text(target), "keep");
}

}  // namespace
}  // namespace nelv::update
