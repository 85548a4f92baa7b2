#include "integration/logic/desktop_entry.hpp"

#include <gtest/gtest.h>

#include "integration/logic/launch_path.hpp"

namespace nelv::integration {
namespace {

TEST(AutostartEntry, HasTheEightLinesWithoutAFinalNewline) {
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
  const char* appimage;  // APPIMAGE, or null when unset
  std::string executable;
  std::string exec_line;
};

void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }

class AutostartExecLine : public ::testing::TestWithParam<ExecCase> {};

// The Exec value is a string (so `\` doubles) holding a quoted argument (so
// `"`, `` ` ``, `$` and `\` take a backslash first): a literal `$` inside
// quotes is written `\\$` and a literal `\` is written `\\\\`.
TEST_P(AutostartExecLine, QuotesTheLaunchPath) {
  const ExecCase& c = GetParam();
  const std::string text =
      autostart_entry_text("NelvMusic", choose_launch_path(c.appimage, c.executable));
  const auto start = text.find("\nExec=") + 1;
  EXPECT_EQ(text.substr(start, text.find('\n', start) - start), c.exec_line);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AutostartExecLine,
    ::testing::Values(
        ExecCase{"Plain", nullptr, "/opt/nelv/nelv-desktop", "Exec=/opt/nelv/nelv-desktop "},
        ExecCase{"Space", nullptr, "/home/u/My Apps/nelv", R"(Exec="/home/u/My Apps/nelv" )"},
        ExecCase{"DoubleQuote", nullptr, R"(/opt/a"b)", R"(Exec="/opt/a\\"b" )"},
        ExecCase{"Backtick", nullptr, "/opt/a`b", R"(Exec="/opt/a\\`b" )"},
        ExecCase{"Dollar", nullptr, "/opt/$HOME", R"(Exec="/opt/\\$HOME" )"},
        ExecCase{"Backslash", nullptr, R"(/opt/a\b)", R"(Exec="/opt/a\\\\b" )"},
        ExecCase{"Percent", nullptr, "/opt/100%/nelv", "Exec=/opt/100%%/nelv "},
        ExecCase{"PercentInQuotes", nullptr, "/opt/50% off/nelv", R"(Exec="/opt/50%% off/nelv" )"},
        ExecCase{"OtherReservedCharacters", nullptr, "/opt/it's (new);~#",
                 R"(Exec="/opt/it's (new);~#" )"},
        ExecCase{"TabAndNewline", nullptr, "/opt/a\tb\nc", R"(Exec="/opt/a\tb\nc" )"},
        ExecCase{"NonAsciiIsNotReserved", nullptr, "/opt/\xD0\x9C\xD1\x83\xD0\xB7/nelv",
                 "Exec=/opt/\xD0\x9C\xD1\x83\xD0\xB7/nelv "},
        ExecCase{"AppImage", "/home/u/Apps/NelvMusic.AppImage", "/tmp/.mount_NelvMu1/usr/bin/nelv",
                 "Exec=/home/u/Apps/NelvMusic.AppImage "},
        ExecCase{"AppImageWithSpace", "/home/u/My Apps/NelvMusic.AppImage",
                 "/tmp/.mount_NelvMu1/usr/bin/nelv",
                 R"(Exec="/home/u/My Apps/NelvMusic.AppImage" )"},
        ExecCase{"AppImageNotUtf8", "/home/u/\xFF.AppImage", "/tmp/.mount_x/nelv",
                 "Exec=/tmp/.mount_x/nelv "},
        ExecCase{"AppImageEmpty", "", "/usr/bin/nelv", "Exec=/usr/bin/nelv "},
        ExecCase{"ExecutableNotUtf8", nullptr, "/opt/a\xFF\xC3/nelv",
                 "Exec=/opt/a\xEF\xBF\xBD\xEF\xBF\xBD/nelv "}),
    [](const ::testing::TestParamInfo<ExecCase>& test) { return test.param.name; });

}  // namespace
}  // namespace nelv::integration
