#pragma once
// The one owner of a POSIX file descriptor, and whole-buffer writes to one.

#include <span>
#include <string_view>
#include <system_error>
#include <utility>

namespace nelv::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Closes now and reports what close() saw: a write-back failure that a
  // destructor would swallow is the caller's to report.
  std::error_code close();

 private:
  void reset();
  int fd_ = -1;
};

// The calling thread's errno as an error code.
std::error_code last_system_error();

// Writes every byte, going on after short writes and interruptions.
std::error_code write_all(int fd, std::span<const unsigned char> bytes);
std::error_code write_all(int fd, std::string_view text);

}  // namespace nelv::platform
