/*
 * Checks the desktop entry text that autostart_entry_text builds, first as a whole and then for
 * the Exec line alone over a table of launch paths. In the table the path goes through
 * platform::to_utf8_lossy before it reaches the entry, so an expected line shows the result of
 * both steps, replacement of bad bytes and then quoting.
 */
#include "integration/logic/desktop_entry.hpp"

#include <gtest/gtest.h>

#include "platform/logic/utf8.hpp"

namespace nelv::integration {
namespace {

TEST(AutostartEntry, HasTheEightLinesWithoutAFinalNewline) {
  // The text is compared byte for byte, so the order of the lines, the space after the launch path
  // and the missing last newline are part of what is expected.
  EXPECT_EQ(autostart_entry_text("NelvMusic", "/usr/bin/nelv-desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=NelvMusic\n"
            "Comment=NelvMusicstartup script\n"
            "Exec=/usr/bin/nelv-desktop \n"
            "StartupNotify=false\n"
            "Terminal=false");
}

struct ExecCase {
  const char* name;
  std::string launch_path;
  std::string exec_line;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ExecCase.
void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }

class AutostartExecLine : public ::testing::TestWithParam<ExecCase> {};

// The Exec value is a string (so `\` doubles) holding a quoted argument (so
// `"`, `` ` ``, `$` and `\` take a backslash first): a literal `$` inside
// quotes is written `\\$` and a literal `\` is written `\\\\`.
TEST_P(AutostartExecLine, QuotesTheLaunchPath) {
  const ExecCase& c = GetParam();
  // As the launch path reaches the entry: UTF-8 text.
  const std::string text =
      autostart_entry_text("NelvMusic", platform::to_utf8_lossy(c.launch_path));
  // The leading newline ties the match to the start of a line, and + 1 steps over it. Were there
  // no Exec line, npos + 1 would wrap to 0 and the first line would be compared, which fails the
  // test without throwing.
  const auto start = text.find("\nExec=") + 1;
  EXPECT_EQ(text.substr(start, text.find('\n', start) - start), c.exec_line);
}

// The case name becomes part of the test name, so it must be unique and hold letters and digits
// only. A percent sign doubles but asks for no quotes by itself: 100% gives 100%% bare, while the
// space in "50% off" brings the quotes. Each of the two stray bytes \xFF and \xC3 turns into one
// three-byte replacement character.
INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecLine,
    ::testing::Values(
        ExecCase{"Plain", "/opt/nelv/nelv-desktop", "Exec=/opt/nelv/nelv-desktop "},
        ExecCase{"Space", "/home/u/My Apps/nelv", R"(Exec="/home/u/My Apps/nelv" )"},
        ExecCase{"DoubleQuote", R"(/opt/a"b)", R"(Exec="/opt/a\\"b" )"},
        ExecCase{"Backtick", "/opt/a`b", R"(Exec="/opt/a\\`b" )"},
        ExecCase{"Dollar", "/opt/$HOME", R"(Exec="/opt/\\$HOME" )"},
        ExecCase{"Backslash", R"(/opt/a\b)", R"(Exec="/opt/a\\\\b" )"},
        ExecCase{"Percent", "/opt/100%/nelv", "Exec=/opt/100%%/nelv "},
        ExecCase{"PercentInQuotes", "/opt/50% off/nelv", R"(Exec="/opt/50%% off/nelv" )"},
        ExecCase{"OtherReservedCharacters", "/opt/it's (new);~#", R"(Exec="/opt/it's (new);~#" )"},
        ExecCase{"TabAndNewline", "/opt/a\tb\nc", R"(Exec="/opt/a\tb\nc" )"},
        ExecCase{"NonAsciiIsNotReserved", "/opt/\xD0\x9C\xD1\x83\xD0\xB7/nelv",
                 "Exec=/opt/\xD0\x9C\xD1\x83\xD0\xB7/nelv "},
        ExecCase{"ExecutableNotUtf8", "/opt/a\xFF\xC3/nelv",
                 "Exec=/opt/a\xEF\xBF\xBD\xEF\xBF\xBD/nelv "}),
    [](const ::testing::TestParamInfo<ExecCase>& test) { return test.param.name; });

}  // namespace
}  // namespace nelv::integration
