#pragma once
// JSON parsing that notes keys given twice in one object, which the JSON value
// itself cannot show (the later value silently replaces the earlier one).

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::update {

struct DuplicateKey {
  // Keys leading from the root to the object holding the duplicate; an entry
  // without a value stands for an array element.
  std::vector<std::optional<std::string>> object_path;
  std::string key;
};

struct JsonDocument {
  nlohmann::json value;
  std::vector<DuplicateKey> duplicates;  // in document order
};

// Fails with the JSON reader's message when the text is not JSON.
std::expected<JsonDocument, std::string> parse_json_document(std::string_view text);

}  // namespace nelv::update
