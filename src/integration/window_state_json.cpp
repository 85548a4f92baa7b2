#include "integration/window_state_json.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace nelv {
namespace {

using nlohmann::json;

using Member =
    std::variant<std::uint32_t WindowState::*, std::int32_t WindowState::*, bool WindowState::*>;

// Ties a JSON name to a field. The variant alternative held in `member` carries the field's type,
// which selects the checks made on reading.
struct NamedMember {
  std::string_view name;
  Member member;
};

// The record's members in file order; the index is the member's bit in the
// set of members already read.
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

std::optional<std::size_t> member_index(std::string_view name) {
  for (std::size_t i = 0; i < kMembers.size(); ++i) {
    if (kMembers[i].name == name) return i;
  }
  return std::nullopt;
}

// nlohmann's DOM parser keeps the last of two equal member names without a
// word, so the file is read through the SAX interface, which sees every key.
// The handler builds the map directly and stops at the first fault.
class StateFileReader : public nlohmann::json_sax<json> {
 public:
  std::expected<WindowStateMap, std::string> result() && {
    if (!error_.empty()) return std::unexpected(std::move(error_));
    return std::move(states_);
  }

  bool null() override { return scalar("null"); }
  bool boolean(bool value) override {
    if (!in_known_member()) return scalar("a boolean");
    const auto* member = std::get_if<bool WindowState::*>(&kMembers[*member_].member);
    if (!member) return wrong_type();
    record_.** member = value;
    return true;
  }
  bool number_integer(number_integer_t value) override {
    if (!in_known_member()) return scalar("a number");
    return set_number(static_cast<std::int64_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    if (!in_known_member()) return scalar("a number");
    // Anything above the int64 range is out of range for every member anyway.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return set_number(static_cast<std::int64_t>(std::min<std::uint64_t>(value, kMax)));
  }
  bool number_float(number_float_t, const string_t&) override {
    if (!in_known_member()) return scalar("a number");
    return wrong_type();
  }
  bool string(string_t&) override { return scalar("a string"); }
  bool binary(binary_t&) override { return scalar("binary data"); }

  bool start_object(std::size_t) override {
    ++depth_;
    if (skip_depth_ > 0 || skipping_value_) return enter_skipped();
    if (depth_ == 1) return true;
    if (depth_ == 2) {
      record_ = WindowState{};
      seen_ = 0;
      return true;
    }
    return wrong_type();
  }

  bool key(string_t& name) override {
    if (skip_depth_ > 0) return true;
    if (depth_ == 1) {
      if (states_.contains(name)) return fail_at(name, "appears twice");
      label_ = name;
      return true;
    }
    member_ = member_index(name);
    if (!member_) {
      skipping_value_ = true;
      return true;
    }
    const unsigned bit = 1u << *member_;
    if (seen_ & bit) return fail("appears twice");
    seen_ |= bit;
    return true;
  }

  bool end_object() override {
    --depth_;
    if (skip_depth_ > 0) return leave_skipped();
    if (depth_ == 1) {
      for (std::size_t i = 0; i < kMembers.size(); ++i) {
        if (!(seen_ & (1u << i))) {
          return fail_at(label_, "lacks \"" + std::string(kMembers[i].name) + "\"");
        }
      }
      states_.emplace(std::move(label_), record_);
    }
    return true;
  }

  bool start_array(std::size_t) override {
    ++depth_;
    if (skip_depth_ > 0 || skipping_value_) return enter_skipped();
    if (depth_ == 1) return fail_at("", "the file must hold a JSON object");
    if (depth_ == 2) return fail_at(label_, "must be an object");
    return wrong_type();
  }

  bool end_array() override {
    --depth_;
    return leave_skipped();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  bool in_known_member() const { return skip_depth_ == 0 && !skipping_value_ && depth_ == 2; }

  // A scalar outside a known member: the value of a skipped member, or a
  // value where an object belongs.
  bool scalar(std::string_view what) {
    if (skip_depth_ > 0) return true;
    if (skipping_value_) {
      skipping_value_ = false;
      return true;
    }
    if (depth_ == 0) return fail_at("", "the file must hold a JSON object");
    if (depth_ == 1) return fail_at(label_, "must be an object, not " + std::string(what));
    return wrong_type();
  }

  bool enter_skipped() {
    skipping_value_ = false;
    ++skip_depth_;
    return true;
  }

  bool leave_skipped() {
    if (skip_depth_ > 0) --skip_depth_;
    return true;
  }

  bool set_number(std::int64_t value) {
    return std::visit([&](auto member) { return store_number(member, value); },
                      kMembers[*member_].member);
  }

  template <typename T>
  bool store_number(T WindowState::*member, std::int64_t value) {
    if constexpr (std::is_same_v<T, bool>) {
      return wrong_type();
    } else {
      if (!std::in_range<T>(value)) return fail("is out of range");
      record_.*member = static_cast<T>(value);
      return true;
    }
  }

  bool wrong_type() {
    const bool is_bool = std::holds_alternative<bool WindowState::*>(kMembers[*member_].member);
    return fail(is_bool ? "must be true or false" : "must be an integer");
  }

  bool fail(std::string_view why) {
    const std::string member(kMembers[*member_].name);
    return fail_at(label_, "member \"" + member + "\" " + std::string(why));
  }

  bool fail_at(std::string_view label, std::string_view why) {
    error_ =
        label.empty() ? std::string(why) : "\"" + std::string(label) + "\": " + std::string(why);
    return false;
  }

  WindowStateMap states_;
  std::string error_;
  int depth_ = 0;                // nesting of objects and arrays, the file's own object is 1
  int skip_depth_ = 0;           // nesting inside the value of a skipped member
  bool skipping_value_ = false;  // the next value belongs to a skipped member
  std::string label_;
  std::optional<std::size_t> member_;  // the known member whose value comes next
  WindowState record_;
  unsigned seen_ = 0;  // bit per member already read in the current record
};

}  // namespace

std::expected<WindowStateMap, std::string> parse_window_states(std::string_view text) {
  StateFileReader reader;
  json::sax_parse(text, &reader);
  return std::move(reader).result();
}

std::string format_window_states(const WindowStateMap& states) {
  // ordered_json keeps the members in the order they are added, which is the
  // record's field order.
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    // The reference points into `root`, whose elements may move when another label is added, so it
    // is used only until the next pass.
    auto& record = root[label] = nlohmann::ordered_json::object();
    for (const auto& [name, member] : kMembers) {
      std::visit([&](auto field) { record[std::string(name)] = state.*field; }, member);
    }
  }
  // With the replace handler, a label holding invalid UTF-8 is written with replacement
  // characters; the default handler would throw. Valid non-ASCII text is written unescaped.
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace nelv
