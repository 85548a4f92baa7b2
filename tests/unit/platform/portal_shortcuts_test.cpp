/*
 * Checks the pure text and list logic behind global shortcuts registered through the desktop
 * portal. Tokens and the connection's unique name form a request's object path, and modifiers with
 * a keysym name form a trigger text. Shortcuts themselves are identified by position in the wanted
 * list, both when finding which the desktop lacks and when matching an incoming signal. A last
 * test covers the trimming of foreign messages to one printable line.
 */
#include "platform/logic/portal_shortcuts.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

// The order is part of the tests: the expected indices below mean play-pause 0, next 1 and
// toggle-window 2.
std::vector<NamedShortcut> table() {
  return {
      {Shortcut({}, "MediaPlayPause"), "play-pause", "Play/Pause"},
      {Shortcut({}, "MediaTrackNext"), "next", "Next"},
      {Shortcut({.control = true, .alt = true}, "KeyV"), "toggle-window", "Show or hide"},
  };
}

TEST(PortalTokens, AreSinglePathElements) {
  // Only ASCII letters, digits and underscores pass, and at least one is needed. A slash would
  // split the token into two path elements.
  const struct {
    const char* token;
    bool valid;
  } cases[] = {
      {"nelvmusic", true},    {"nelvmusic_12", true}, {"A9_", true}, {"", false},    {"a-b", false},
      {"a.b", false},         {"a/b", false},         {"ä", false},  {"a b", false}, {"_", true},
      {"nelv\nmusic", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_portal_token(c.token), c.valid) << c.token;
}

TEST(PortalRequestPath, FollowsTheSendersUniqueName) {
  // The leading colon is dropped and each dot becomes an underscore, so `:1.42` gives the element
  // `1_42`.
  const struct {
    const char* unique_name;
    const char* token;
    const char* path;
  } cases[] = {
      {":1.42", "nelvmusic_1", "/org/freedesktop/portal/desktop/request/1_42/nelvmusic_1"},
      {":1.2.3", "t", "/org/freedesktop/portal/desktop/request/1_2_3/t"},
      {":12.7", "x_2", "/org/freedesktop/portal/desktop/request/12_7/x_2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(portal_request_path(c.unique_name, c.token), c.path) << c.unique_name;
}

TEST(XdgTrigger, NamesModifiersInCapitalsAndTheKeysymLast) {
  // Modifiers come out in the fixed order SHIFT, CTRL, ALT, LOGO. A single letter is lowered, `V`
  // to `v`, since Shift is named separately, while longer names such as `F5` keep their case.
  const struct {
    Modifiers modifiers;
    const char* keysym_name;
    const char* trigger;
  } cases[] = {
      {{.control = true, .alt = true}, "V", "CTRL+ALT+v"},
      {{}, "XF86AudioPlay", "XF86AudioPlay"},
      {{}, "XF86AudioNext", "XF86AudioNext"},
      {{.shift = true, .control = true, .alt = true, .super = true},
       "F5",
       "SHIFT+CTRL+ALT+LOGO+F5"},
      {{.super = true}, "space", "LOGO+space"},
      {{.shift = true}, "Z", "SHIFT+z"},
      {{}, "7", "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(xdg_trigger(c.modifiers, c.keysym_name), c.trigger);
}

TEST(UnlistedShortcuts, AreTheWantedOnesTheDesktopDoesNotHold) {
  const auto wanted = table();
  // The result lists positions in the wanted table, in ascending order whatever order the desktop
  // reports. An id listed twice counts once: `next`, `next` still leaves 0 and 2 missing.
  const struct {
    std::vector<std::string> listed;
    std::vector<std::size_t> missing;
  } cases[] = {
      {{}, {0, 1, 2}},
      {{"play-pause", "next", "toggle-window"}, {}},
      {{"toggle-window", "play-pause"}, {1}},
      // Ids of another version of the program, and case differences, are not ours.
      {{"previous", "Next", "play-pause"}, {1, 2}},
      {{"next", "next"}, {0, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(unlisted_shortcuts(wanted, c.listed), c.missing);
}

TEST(SignalledShortcut, IsOnlyOneOfOurOwnSession) {
  const auto shortcuts = table();
  const std::string own = "/org/freedesktop/portal/desktop/session/1_42/nelvmusic";
  // Both the session and the id must match in full; `own + "x"` shows that a shared prefix is not
  // enough. An index of `{}` means no shortcut.
  const struct {
    std::string own_session;
    std::string session;
    std::string id;
    std::optional<std::size_t> index;
  } cases[] = {
      {own, own, "toggle-window", 2},
      {own, own, "play-pause", 0},
      // Another client's session with the same ids, as the portal broadcasts it.
      {own, "/org/freedesktop/portal/desktop/session/1_43/nelvmusic", "toggle-window", {}},
      {own, own + "x", "next", {}},
      {own, own, "unknown", {}},
      {own, own, "", {}},
      // Before our session exists every signal belongs to someone else.
      {"", "", "next", {}},
      {"", own, "next", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signalled_shortcut(shortcuts, c.own_session, c.session, c.id), c.index)
        << c.session << " " << c.id;
}

TEST(PrintableReason, IsOneLineOfWholeCharactersWithinTheLimit) {
  // The limit counts bytes, not characters: `a€` needs 1 + 3 = 4, so a limit of 3 leaves just `a`.
  // Each control character, 0x7f included, becomes one space, which takes the escape byte out of a
  // colour sequence and leaves its harmless text `[31m`.
  const struct {
    std::string message;
    std::size_t limit;
    std::string text;
  } cases[] = {
      {"No such interface", 200, "No such interface"},
      {"line\nbreak\ttab\x1b[31mred\x7f", 200, "line break tab [31mred "},
      {"abcdef", 3, "abc"},
      // "ж" is two bytes, "€" three: a cut inside one drops it, a cut after keeps it.
      {"aж", 2, "a"},
      {"aж", 3, "aж"},
      {"a€b", 3, "a"},
      {"a€b", 4, "a€"},
      {"", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(printable_reason(c.message, c.limit), c.text) << c.message;
}

}  // namespace
}  // namespace nelv::platform
