#pragma once
// A private directory, removed with everything in it when its owner goes.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace nelv::platform {

class TempDir {
 public:
  // Creates `<parent>/<prefix><six random letters and digits>` with mode
  // 0700 (mkdtemp): no other user can look into it or swap what it holds.
  static std::expected<TempDir, std::error_code> create(const std::filesystem::path& parent,
                                                        std::string_view prefix);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

  // Leaves the directory in place: it holds what must not be lost.
  void keep() { path_.clear(); }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace nelv::platform
