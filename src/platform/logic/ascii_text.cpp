/*
 * Folds only A to Z, and only in the text: "HTTPS:" matches "https:", but a prefix holding a
 * capital never matches.
 */
#include "platform/logic/ascii_text.hpp"

#include <algorithm>

namespace nelv::platform {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
           const char lower = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
           return lower == b;
         });
}

}  // namespace nelv::platform
