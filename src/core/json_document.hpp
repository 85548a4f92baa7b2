#pragma once
// JSON parsing that notes keys given twice in one object, which the JSON value
// itself cannot show (the later value silently replaces the earlier one).

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::core {

// A container of the document that holds a duplicate key, or encloses one
// that does. Places link to their parents, so that a duplicate deep inside
// the document costs no copy of the path leading to it.
struct JsonPlace {
  std::optional<std::size_t> parent;  // index of the enclosing place; none for the root
  std::optional<std::string> key;     // its name in the enclosing object; none in an array
  std::size_t depth = 0;              // containers enclosing it; 0 for the root
};

struct JsonDuplicateKey {
  std::size_t object;  // index of the object's place
  std::string key;
};

// nlohmann::json's move is noexcept; clang-tidy sees the assertions inside
// it as throwing.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct JsonDocument {
  nlohmann::json value;
  std::vector<JsonPlace> places;
  std::vector<JsonDuplicateKey> duplicates;  // in document order

  std::size_t depth_of(const JsonDuplicateKey& duplicate) const {
    return places[duplicate.object].depth;
  }
  // Keys leading from the root to the object holding the duplicate; an entry
  // without a value stands for an array element. Its length is depth_of().
  std::vector<std::optional<std::string>> path_of(const JsonDuplicateKey& duplicate) const;
};

// Fails with the JSON reader's message when the text is not JSON. Memory
// stays linear in the length of the text, whatever it holds.
std::expected<JsonDocument, std::string> parse_json_document(std::string_view text);

}  // namespace nelv::core
