/*
 * Converts between the state file's text and the window state map. Reading and writing both walk
 * kMembers, so names and fields cannot drift apart. Reading checks in turn the syntax, the root
 * object, duplicates and then each record, and stops at the first fault; no partly read map is
 * returned.
 */
#include "integration/logic/window_state_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/json_document.hpp"

namespace nelv::integration {
namespace {

using nlohmann::json;

using Member =
    std::variant<std::uint32_t WindowState::*, std::int32_t WindowState::*, bool WindowState::*>;

// Ties a JSON name to the field it fills. A new entry in kMembers is written and also required on
// reading, so files saved without it would be refused as a whole.
struct NamedMember {
  std::string_view name;
  Member member;
};

// The record's members in file order.
constexpr std::array<NamedMember, 10> kMembers{{
    {"width", &WindowState::width},
    {"height", &WindowState::height},
    {"x", &WindowState::x},
    {"y", &WindowState::y},
    {"prev_x", &WindowState::prev_x},
    {"prev_y", &WindowState::prev_y},
    {"maximized", &WindowState::maximized},
    {"visible", &WindowState::visible},
    {"decorated", &WindowState::decorated},
    {"fullscreen", &WindowState::fullscreen},
}};

bool is_member(std::string_view name) {
  return std::ranges::any_of(kMembers,
                             [&](const NamedMember& named) { return named.name == name; });
}

std::string at_label(std::string_view label, std::string_view why) {
  std::string text;
  // The 4 are the two quotes, the colon and the space around the label.
  text.reserve(label.size() + why.size() + 4);
  return text.append("\"").append(label).append("\": ").append(why);
}

std::string member_fault(std::string_view label, std::string_view member, std::string_view why) {
  return at_label(label, "member \"" + std::string(member) + "\" " + std::string(why));
}

// A label or a known member given twice; the value alone cannot show it, as
// the later one has replaced the earlier.
std::optional<std::string> duplicate_fault(const core::JsonDocument& document) {
  for (const auto& duplicate : document.duplicates) {
    // The root is an object by now, so depth 0 is a window label and depth 1 a member of a record.
    // Duplicates deeper down, or of names outside kMembers, are passed over because such values
    // are not read.
    const std::size_t depth = document.depth_of(duplicate);
    if (depth == 0) return at_label(duplicate.key, "appears twice");
    if (depth == 1 && is_member(duplicate.key)) {
      const auto path = document.path_of(duplicate);
      // At depth 1 the first step of the path is the label of the record that holds the member.
      return member_fault(path[0].value_or(""), duplicate.key, "appears twice");
    }
  }
  return std::nullopt;
}

// Checks one value and stores it in the field named points to. The field is assigned only after
// its type and range have passed.
std::expected<void, std::string> read_member(std::string_view label, const NamedMember& named,
                                             const json& value, WindowState& state) {
  return std::visit(
      [&](auto member) -> std::expected<void, std::string> {
        using T = std::remove_reference_t<decltype(state.*member)>;
        // T is the type of the field itself, so width and x get different ranges from the same
        // code. The other branch takes integers, so a field that is neither bool nor integer needs
        // a branch of its own.
        if constexpr (std::is_same_v<T, bool>) {
          if (!value.is_boolean()) {
            return std::unexpected(member_fault(label, named.name, "must be true or false"));
          }
          state.*member = value.get<bool>();
        } else {
          // Integers only: 800.0 and 8e2 are read as floating-point numbers.
          if (!value.is_number_integer()) {
            return std::unexpected(member_fault(label, named.name, "must be an integer"));
          }
          // The value is read in the signedness it was parsed with. Taken as int64,
          // 18446744073709551615 would become -1 and pass for x; as uint64 it is refused. Likewise
          // -5 fails for width, and 3000000000 fits width but not x.
          const bool fits = value.is_number_unsigned()
                                ? std::in_range<T>(value.get<std::uint64_t>())
                                : std::in_range<T>(value.get<std::int64_t>());
          if (!fits) return std::unexpected(member_fault(label, named.name, "is out of range"));
          state.*member = value.is_number_unsigned() ? static_cast<T>(value.get<std::uint64_t>())
                                                     : static_cast<T>(value.get<std::int64_t>());
        }
        return {};
      },
      named.member);
}

// Members with other names are skipped.
std::expected<WindowState, std::string> read_record(std::string_view label, const json& record) {
  if (!record.is_object()) {
    return std::unexpected(
        at_label(label, "must be an object, not " + std::string(record.type_name())));
  }
  WindowState state;
  // Walks the known members rather than those in the file, which finds missing ones and ignores
  // extra ones in one pass.
  for (const auto& named : kMembers) {
    const auto value = record.find(named.name);
    if (value == record.end()) {
      return std::unexpected(at_label(label, "lacks \"" + std::string(named.name) + "\""));
    }
    if (auto read = read_member(label, named, *value, state); !read) {
      return std::unexpected(read.error());
    }
  }
  return state;
}

}  // namespace

std::expected<WindowStateMap, std::string> parse_window_states(std::string_view text) {
  auto document = core::parse_json_document(text);
  if (!document) return std::unexpected(document.error());
  if (!document->value.is_object()) return std::unexpected("the file must hold a JSON object");
  // Must run on the document, not on the map: by the time records are read, a repeated name has
  // left just one value.
  if (auto fault = duplicate_fault(*document)) return std::unexpected(*fault);
  WindowStateMap states;
  for (const auto& [label, record] : document->value.items()) {
    auto state = read_record(label, record);
    if (!state) return std::unexpected(state.error());
    states.emplace(label, *state);
  }
  return states;
}

std::string format_window_states(const WindowStateMap& states) {
  // ordered_json keeps the members in the order they are added, which is the
  // record's field order.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    // The map is sorted by label, so the same states give the same text.
    auto& record = root[label] = nlohmann::ordered_json::object();
    for (const auto& [name, member] : kMembers) {
      std::visit([&](auto field) { record[std::string(name)] = state.*field; }, member);
    }
  }
  // With the replace handler, invalid UTF-8 in a label is written as a replacement character; the
  // default handler would throw and the save would be lost. The root was created as an object, so
  // an empty map does not come out as null.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace nelv::integration
