#include "update/logic/installation/secret_bytes.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace nelv::update {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBytes::append(std::string_view bytes) {
  if (size_ + bytes.size() > capacity_) {
    const std::size_t capacity = std::max({size_ + bytes.size(), 2 * capacity_, std::size_t{64}});
    char* grown = new char[capacity];
    if (size_ > 0) std::memcpy(grown, data_, size_);
    const std::size_t size = size_;
    clear();
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
  }
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void SecretBytes::trim() {
  if (!data_) return;
  std::size_t begin = 0;
  while (begin < size_ && is_blank(data_[begin])) ++begin;
  std::size_t end = size_;
  while (end > begin && is_blank(data_[end - 1])) --end;
  if (begin > 0 && end > begin) std::memmove(data_, data_ + begin, end - begin);
  size_ = end - begin;
  sodium_memzero(data_ + size_, capacity_ - size_);
}

void SecretBytes::clear() {
  if (data_) {
    sodium_memzero(data_, capacity_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace nelv::update
