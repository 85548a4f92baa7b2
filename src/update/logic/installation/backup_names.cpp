#include "update/logic/installation/backup_names.hpp"

#include <algorithm>

namespace nelv::update {
namespace {

constexpr std::size_t kRandomLength = 6;

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool is_backup_dir_name(std::string_view name) {
  if (!name.starts_with(kBackupPrefix)) return false;
  const std::string_view random = name.substr(kBackupPrefix.size());
  return random.size() == kRandomLength && std::ranges::all_of(random, is_letter_or_digit);
}

std::string sibling_name(std::string_view appimage_name, std::string_view backup_dir_name) {
  std::string name;
  name.reserve(appimage_name.size() + backup_dir_name.size() + 2);
  return name.append(".").append(appimage_name).append(".").append(backup_dir_name);
}

bool is_sibling_name(std::string_view name, std::string_view appimage_name) {
  const std::string head = sibling_name(appimage_name, "");
  return !appimage_name.empty() && name.starts_with(head) &&
         is_backup_dir_name(name.substr(head.size()));
}

}  // namespace nelv::update
