#pragma once
// A fresh directory under TMPDIR for one test, removed with everything in it.

#include <filesystem>
#include <string_view>

#include "platform/logic/temp_dir.hpp"

namespace nelv::test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "nelv-test-")
      : dir_(platform::TempDir::create(std::filesystem::temp_directory_path(), prefix).value()) {}

  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  platform::TempDir dir_;
};

}  // namespace nelv::test
