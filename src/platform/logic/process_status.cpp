/*
 * Picks numbers out of /proc text, leaving the reading of the files to the caller. Both memory
 * measures get their bytes from kibibytes, and mapping_path lets EngineFootprint tell a mapping's
 * first line from the field lines under it. EngineFootprint carries its state from line to line,
 * so the lines have to arrive in the file's order.
 */
#include "platform/logic/process_status.hpp"

#include <charconv>
#include <limits>

namespace nelv::platform {
namespace {

std::string_view trim_leading_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// "<number> kB" at the start of a field's value.
std::optional<std::uint64_t> kibibytes(std::string_view value) {
  value = trim_leading_blanks(value);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // The unit must be all that follows: "12 kB" gives 12288, "12" and "12 MB" give none. The bound
  // is checked before multiplying, since an unsigned product would wrap silently.
  if (error != std::errc{} || trim_leading_blanks({end, value.data() + value.size()}) != "kB" ||
      number > std::numeric_limits<std::uint64_t>::max() / 1024)
    return std::nullopt;
  return number * 1024;
}

// A mapping's first line, "<start>-<end> <perms> <offset> <dev> <inode>
// [<path>]": its path (empty for none), or none for a field's line.
std::optional<std::string_view> mapping_path(std::string_view line) {
  // A field line such as "Private_Dirty: 8 kB" is turned away here: up to its first blank it has
  // no dash.
  const auto range_end = line.find(' ');
  const std::string_view range = line.substr(0, range_end);
  if (range_end == std::string_view::npos || range.find('-') == std::string_view::npos ||
      range.find_first_not_of("0123456789abcdefABCDEF-") != std::string_view::npos)
    return std::nullopt;
  std::string_view rest = line.substr(range_end);
  // Skips perms, offset, dev and inode. The path is all that remains, not a fifth word, so blanks
  // inside it survive; with nothing after the inode it is empty, which add_line counts as
  // anonymous.
  for (int field = 0; field < 4; ++field) {
    rest = trim_leading_blanks(rest);
    const auto end = rest.find_first_of(" \t");
    if (rest.empty()) return std::nullopt;
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  }
  rest = trim_leading_blanks(rest);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\n')) rest.remove_suffix(1);
  return rest;
}

}  // namespace

void EngineFootprint::add_line(std::string_view line) {
  if (const auto path = mapping_path(line)) {
    anonymous_ = path->empty() || *path == "[heap]" || path->starts_with("[stack");
    return;
  }
  constexpr std::string_view kField = "Private_Dirty:";
  if (!anonymous_ || !line.starts_with(kField)) return;
  if (const auto bytes = kibibytes(line.substr(kField.size()))) bytes_ += *bytes;
}

std::optional<int> parent_pid_from_stat(std::string_view stat) {
  // From "12 (a) b) S 7 1" this leaves "S 7 1", then "7 1", and the parent is 7.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string_view::npos) return std::nullopt;
  // ") <state> <ppid> ..."
  std::string_view rest = trim_leading_blanks(stat.substr(name_end + 1));
  const auto state_end = rest.find(' ');
  if (state_end == std::string_view::npos) return std::nullopt;
  rest = trim_leading_blanks(rest.substr(state_end));
  int parent = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parent);
  if (error != std::errc{} || parent < 0 || (end != rest.data() + rest.size() && *end != ' '))
    return std::nullopt;
  return parent;
}

std::optional<std::uint64_t> anonymous_bytes_from_status(std::string_view status) {
  std::optional<std::uint64_t> anonymous;
  // Swap counts as 0 when its line is absent, but RssAnon has to be there. A malformed value in
  // either fails the whole reading rather than giving too small a sum.
  std::uint64_t swapped = 0;
  while (!status.empty()) {
    const auto line_end = status.find('\n');
    const std::string_view line = status.substr(0, line_end);
    status = line_end == std::string_view::npos ? std::string_view{} : status.substr(line_end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    if (name != "RssAnon" && name != "VmSwap") continue;
    const auto bytes = kibibytes(line.substr(colon + 1));
    if (!bytes) return std::nullopt;
    if (name == "RssAnon")
      anonymous = *bytes;
    else
      swapped = *bytes;
  }
  if (!anonymous) return std::nullopt;
  return *anonymous + swapped;
}

}  // namespace nelv::platform
