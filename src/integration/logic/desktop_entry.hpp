#pragma once
// The autostart entry: a desktop entry file that the session starts at login.

#include <string>
#include <string_view>

namespace nelv::integration {

// One Exec argument as it must appear in the file. An argument holding a
// character that desktop entries reserve is put in double quotes with `"`,
// `` ` ``, `$` and `\` escaped by a backslash; since Exec is a string value,
// every backslash is then escaped once more, so a literal `$` is written
// `\\$` (GLib refuses the single-backslash form). A `%` is always doubled.
std::string quote_exec_argument(std::string_view argument);

// The entry's eight lines joined by LF, with no LF after the last. The Exec
// line is the quoted launch path followed by one space, where the (empty)
// argument list starts.
std::string autostart_entry_text(std::string_view app_name, std::string_view launch_path);

}  // namespace nelv::integration
