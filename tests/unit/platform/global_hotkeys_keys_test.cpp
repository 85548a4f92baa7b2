/*
 * Follows a shortcut through its stages without needing an X server. Key codes become keysyms and
 * modifier flags become X masks, and X11HotkeyRecords then matches raw presses and releases
 * against the shortcuts added to it. The records remember what is held, so the order of press and
 * release calls within a test matters.
 */
#include <gtest/gtest.h>

// Xlib after gtest: its None macro breaks gtest's headers.
#include <X11/X.h>

#include "platform/logic/global_hotkey_shortcut.hpp"
#include "platform/x11_hotkey_records.hpp"
#include "platform/x11_keys.hpp"

namespace nelv::platform {
namespace {

using Keysyms = std::vector<unsigned long>;

// The lists are compared in order, so the keysym to prefer must come first. Letters map to their
// capital's keysym, and function keys count up from F1: F24 is 0xffbe + 23 = 0xffd5.
TEST(KeysymsForCode, MapsKeyCodesToKeysyms) {
  const struct {
    const char* code;
    Keysyms expected;
  } cases[] = {
      {"MediaTrackNext", {0x1008FF17}},
      {"MediaTrackPrevious", {0x1008FF16}},
      {"MediaPlayPause", {0x1008FF14, 0x1008FF31}},  // XF86AudioPlay first, then XF86AudioPause
      {"MediaPlay", {0x1008FF14}},
      {"MediaPause", {0x1008FF31}},
      {"KeyV", {0x56}},
      {"KeyA", {0x41}},
      {"KeyZ", {0x5a}},
      {"Digit0", {0x30}},
      {"Digit9", {0x39}},
      {"F1", {0xffbe}},
      {"F24", {0xffd5}},
      {"Space", {0x20}},
      // Unknown codes: no keysym at all.
      {"", {}},
      {"Keyv", {}},
      {"KeyVV", {}},
      {"Key", {}},
      {"Digit10", {}},
      {"F0", {}},
      {"F01", {}},
      {"F25", {}},
      {"F1x", {}},
      {"mediatracknext", {}},
      {"Unidentified", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysyms_for_code(c.code), c.expected) << c.code;
}

TEST(ModifierMasks, NameOnlyTheModifiersAShortcutCanHold) {
  EXPECT_EQ(modifier_mask({}), 0u);
  EXPECT_EQ(modifier_mask({.control = true, .alt = true}), ControlMask | Mod1Mask);
  EXPECT_EQ(modifier_mask({.shift = true, .control = true, .alt = true, .super = true}),
            ShiftMask | ControlMask | Mod1Mask | Mod4Mask);

  // Caps Lock, Num Lock (Mod2), Mod3, Mod5 (AltGr) and pointer buttons drop out.
  const unsigned noise = LockMask | Mod2Mask | Mod3Mask | Mod5Mask | Button1Mask;
  // A key event's state carries these bits too. Unless they are removed first, a shortcut would
  // stop matching as soon as Num Lock is on.
  EXPECT_EQ(shortcut_state(noise), 0u);
  EXPECT_EQ(shortcut_state(noise | ControlMask | Mod1Mask), ControlMask | Mod1Mask);

  const unsigned mask = ControlMask | Mod1Mask;
  // X matches a grab's modifiers exactly, so one shortcut takes four grabs, one for each state of
  // the two lock keys. Control+Alt is 0xC, which gives 0xC, 0x1C, 0xE and 0x1E. The array
  // comparison fixes their order as well.
  const std::array<unsigned, 4> expected{mask, mask | Mod2Mask, mask | LockMask,
                                         mask | Mod2Mask | LockMask};
  EXPECT_EQ(grab_masks(mask), expected);
}

TEST(Shortcut, IsNamedAndIdentifiedByItsModifiersAndKey) {
  const Shortcut ctrl_alt_v({.control = true, .alt = true}, "KeyV");
  EXPECT_EQ(ctrl_alt_v.description(), "Control+Alt+KeyV");
  EXPECT_EQ(Shortcut({}, "MediaTrackNext").description(), "MediaTrackNext");
  EXPECT_EQ(Shortcut({true, true, true, true}, "KeyV").description(),
            "Shift+Control+Alt+Super+KeyV");

  // Shortcuts built separately from the same modifiers and key share an id, while one more
  // modifier or another key changes it.
  EXPECT_EQ(ctrl_alt_v.id(), Shortcut({.control = true, .alt = true}, "KeyV").id());
  EXPECT_NE(ctrl_alt_v.id(), Shortcut({.shift = true, .control = true, .alt = true}, "KeyV").id());
  EXPECT_NE(ctrl_alt_v.id(), Shortcut({.control = true, .alt = true}, "KeyB").id());
}

class HotkeyRecordsTest : public testing::Test {
 protected:
  static constexpr unsigned kNext = 171;
  static constexpr unsigned kV = 55;
  const Shortcut next_{{}, "MediaTrackNext"};
  const Shortcut ctrl_alt_v_{{.control = true, .alt = true}, "KeyV"};

  void SetUp() override {
    records_.add(kNext, 0, next_);
    records_.add(kV, ControlMask | Mod1Mask, ctrl_alt_v_);
  }

  // Turns events into text, so that one comparison checks their number, order, state and shortcut.
  static std::vector<std::string> names(const std::vector<ShortcutEvent>& events) {
    std::vector<std::string> names;
    for (const auto& event : events)
      names.push_back((event.state == KeyState::pressed ? "press " : "release ") +
                      event.shortcut.description());
    return names;
  }

  // gtest builds a new fixture for each test, so a key left held in one test is not held in the
  // next.
  X11HotkeyRecords records_;
};

TEST_F(HotkeyRecordsTest, AHeldKeyActsOnceUntilReleased) {
  EXPECT_EQ(names(records_.press(kNext, 0)), std::vector<std::string>{"press MediaTrackNext"});
  // Auto-repeat: more presses, no release in between.
  EXPECT_TRUE(records_.press(kNext, 0).empty());
  EXPECT_TRUE(records_.press(kNext, 0).empty());
  EXPECT_EQ(names(records_.release(kNext)), std::vector<std::string>{"release MediaTrackNext"});
  // The first release ended the hold, so there is nothing left to report.
  EXPECT_TRUE(records_.release(kNext).empty()) << "a second release";
  EXPECT_EQ(names(records_.press(kNext, 0)).size(), 1u) << "pressed again";
}

TEST_F(HotkeyRecordsTest, MatchesTheModifiersExactlyWhateverTheLockKeys) {
  EXPECT_EQ(names(records_.press(kNext, LockMask | Mod2Mask)),
            std::vector<std::string>{"press MediaTrackNext"});
  // One modifier too few, one too many and none at all: a press has to match the registered set
  // exactly, lock keys aside.
  EXPECT_TRUE(records_.press(kV, ControlMask).empty());
  EXPECT_TRUE(records_.press(kV, ShiftMask | ControlMask | Mod1Mask).empty());
  EXPECT_TRUE(records_.press(kV, 0).empty());
  EXPECT_TRUE(records_.release(kV).empty()) << "no release for presses that did not act";
  EXPECT_EQ(names(records_.press(kV, ControlMask | Mod1Mask | LockMask)),
            std::vector<std::string>{"press Control+Alt+KeyV"});
  // Letting go of Ctrl and Alt before V still ends the press.
  EXPECT_EQ(names(records_.release(kV)), std::vector<std::string>{"release Control+Alt+KeyV"});
}

TEST_F(HotkeyRecordsTest, KeepsEveryShortcutOfAKeycodeApart) {
  const Shortcut ctrl_v({.control = true}, "KeyV");
  records_.add(kV, ControlMask, ctrl_v);
  EXPECT_TRUE(records_.contains(ctrl_v));
  EXPECT_FALSE(records_.contains(Shortcut({.alt = true}, "KeyV")));

  // The second press comes without a release of the first, and still acts: holding is tracked for
  // each shortcut, not for the keycode. The one release then ends both, listed in the order they
  // were added rather than pressed.
  EXPECT_EQ(names(records_.press(kV, ControlMask)), std::vector<std::string>{"press Control+KeyV"});
  EXPECT_EQ(names(records_.press(kV, ControlMask | Mod1Mask)),
            std::vector<std::string>{"press Control+Alt+KeyV"});
  EXPECT_EQ(names(records_.release(kV)),
            (std::vector<std::string>{"release Control+Alt+KeyV", "release Control+KeyV"}));
  EXPECT_TRUE(records_.release(kNext).empty()) << "a release whose press was not seen";
}

}  // namespace
}  // namespace nelv::platform
