/*
 * Builds the text of an autostart entry, with the launch path escaped in two layers: quoting for
 * the Exec line, then the escapes of a string value. A reader undoes them in the opposite order.
 */
#include "integration/logic/desktop_entry.hpp"

namespace nelv::integration {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Escapes of the string value type, applied after the quoting above.
void append_string_escaped(std::string& out, char c) {
  switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += c;
      break;
  }
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  const bool quote = argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    // A single % would start a field code in Exec, quoted or not.
    if (c == '%') {
      out += "%%";
      continue;
    }
    // The quoting backslash is itself escaped, so a '$' is written as two backslashes and '$', and
    // one backslash as four.
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) append_string_escaped(out, '\\');
    append_string_escaped(out, c);
  }
  if (quote) out += '"';
  return out;
}

std::string autostart_entry_text(std::string_view app_name, std::string_view launch_path) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=";
  text += app_name;
  text += "\nComment=";
  text += app_name;
  text += "startup script\n";
  text += "Exec=";
  text += quote_exec_argument(launch_path);
  text += " \n";
  text += "StartupNotify=false\n";
  text += "Terminal=false";
  return text;
}

}  // namespace nelv::integration
