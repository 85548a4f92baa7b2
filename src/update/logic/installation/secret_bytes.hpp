#pragma once
// Bytes that must not outlive their use, such as a password: every buffer
// that held them is overwritten before it is freed, growth included.

#include <cstddef>
#include <span>
#include <string_view>

namespace nelv::update {

class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { clear(); }

  void append(std::string_view bytes);
  // Drops ASCII white space at both ends.
  void trim();
  // Overwrites and frees the bytes.
  void clear();

  std::string_view view() const { return {data_, size_}; }
  std::span<const unsigned char> bytes() const {
    return {reinterpret_cast<const unsigned char*>(data_), size_};
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace nelv::update
