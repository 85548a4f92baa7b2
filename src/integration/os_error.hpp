#pragma once
// Operating-system errors as text, and the one file-descriptor owner the
// integration code needs.

#include <string>
#include <string_view>
#include <utility>

namespace nelv {

// "<what> <path>: <strerror text>", for example
// "cannot create /home/u/.config/autostart: No such file or directory".
std::string os_error_text(std::string_view what, std::string_view path, int error_number);

// Owns a file descriptor and closes it once.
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

  // Closes now and returns close()'s errno (0 on success), for callers that
  // must know whether the data reached the file.
  int close();

 private:
  void reset();
  int fd_ = -1;
};

// Writes all of `data`, retrying short writes and interruptions. Returns 0 or
// the errno of the failed write.
int write_all(int fd, std::string_view data);

}  // namespace nelv
