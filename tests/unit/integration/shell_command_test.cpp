/*
 * Checks how command-line flags and tray menu ids are turned into shell commands, and that the
 * table behind them is consistent. Both lookups give an empty optional for a name that belongs to
 * no command.
 */
#include "integration/logic/shell_command.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace nelv::integration {
namespace {

// Arguments that name no command are skipped, so --unknown doesn't hide the --next after it. A
// flag must match whole: --next=1 and -next don't count.
TEST(ShellCommand, TheFirstArgumentNamingACommandCounts) {
  using C = ShellCommand;
  const struct {
    std::vector<std::string> args;
    std::optional<ShellCommand> command;
  } cases[] = {
      {{}, std::nullopt},
      {{"--play-pause"}, C::play_pause},
      {{"--next"}, C::next},
      {{"--previous"}, C::previous},
      {{"--toggle-window"}, C::toggle_main},
      {{"--show-mini-player"}, C::show_mini_player},
      {{"--unknown", "--next", "--previous"}, C::next},
      // Commands without a flag are not named by an empty argument.
      {{"", "--next=1", "next", "-next"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(command_for_flags(c.args), c.command) << c.args.size();
}

TEST(ShellCommand, TrayIdsNameTheirCommandsAndNothingElse) {
  using C = ShellCommand;
  const struct {
    const char* id;
    std::optional<ShellCommand> command;
  } cases[] = {
      {"show", C::show_main},
      {"mini_player", C::toggle_mini_player},
      {"play_pause", C::play_pause},
      {"next", C::next},
      {"prev", C::previous},
      {"quit", C::quit},
      {"autostart", std::nullopt},
      {"check_updates", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(command_for_tray_id(c.id), c.command) << c.id;
}

TEST(ShellCommand, EveryCommandHasOneRowAndNamesAreUnique) {
  std::set<ShellCommand> commands;
  std::set<std::string_view> tray_ids;
  std::set<std::string_view> flags;
  for (const auto& row : shell_commands()) {
    EXPECT_TRUE(commands.insert(row.command).second);
    // Comparing addresses shows that info returns the table's own row, not an equal one elsewhere.
    EXPECT_EQ(&info(row.command), &row);
    // An empty name means the command has none, so it is kept out of the uniqueness check.
    if (!row.tray_id.empty()) {
      EXPECT_TRUE(tray_ids.insert(row.tray_id).second) << row.tray_id;
    }
    if (!row.flag.empty()) {
      EXPECT_TRUE(flags.insert(row.flag).second) << row.flag;
    }
  }
  // Counts on quit being the last enumerator and on values running from 0 without gaps; a command
  // added after quit breaks this sum.
  EXPECT_EQ(commands.size(), static_cast<std::size_t>(ShellCommand::quit) + 1);
}

}  // namespace
}  // namespace nelv::integration
