// Registration against a real X server: an Xvfb of the test's own.
#include <gtest/gtest.h>

#include <string>

// Xlib after gtest: its None macro breaks gtest's headers.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>

#include "platform/x11_connection.hpp"
#include "platform/x11_hotkeys.hpp"
#include "support/xvfb.hpp"

namespace nelv::platform {
namespace {

using test::Xvfb;

// Each test opens a second connection that plays another program. The server refuses a key
// combination that a different client has grabbed, so what this connection can grab shows what
// X11Hotkeys holds.
class X11HotkeysTest : public testing::Test {
 protected:
  // One server runs for the whole suite, so anything a test changes on it, such as the keymap,
  // must be put back for the tests that follow.
  static void SetUpTestSuite() { server_ = new Xvfb; }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null other_.
    ASSERT_FALSE(server_->name().empty()) << "Xvfb did not start";
    other_ = X11Connection::open(server_->name().c_str());
    ASSERT_TRUE(other_);
  }

  Display* other() const { return other_->display(); }
  unsigned keycode(unsigned long keysym) const { return XKeysymToKeycode(other(), keysym); }

  // Whether another client can grab the combination now: it cannot while we hold it.
  bool other_can_grab(unsigned keycode, unsigned mask) {
    // XGrabKey only queues its request, and a refusal comes back later as an X error. The sync is
    // what makes the answer available here. The grab is then undone, or the probe itself would
    // keep the combination from X11Hotkeys.
    const ::Window root = DefaultRootWindow(other());
    XGrabKey(other(), static_cast<int>(keycode), mask, root, False, GrabModeAsync, GrabModeAsync);
    const auto error = other_->sync();
    XUngrabKey(other(), static_cast<int>(keycode), mask, root);
    other_->sync();
    return !error;
  }

  static inline Xvfb* server_ = nullptr;
  std::unique_ptr<X11Connection> other_;
  const Shortcut next_{{}, "MediaTrackNext"};
  const Shortcut ctrl_alt_v_{{.control = true, .alt = true}, "KeyV"};
};

TEST_F(X11HotkeysTest, GrabsEachShortcutWithAndWithoutTheLockKeysUntilItEnds) {
  const unsigned v = keycode(0x56);
  const unsigned ctrl_alt = ControlMask | Mod1Mask;
  {
    // The inner scope ends the object's life before the checks that its grabs are gone.
    X11Hotkeys hotkeys(server_->name().c_str());
    ASSERT_TRUE(hotkeys.register_shortcut(ctrl_alt_v_).has_value());
    ASSERT_TRUE(hotkeys.register_shortcut(Shortcut({}, "MediaPlayPause")).has_value());
    hotkeys.listen([](const ShortcutEvent&) {});
    for (const unsigned lock : {0, Mod2Mask, LockMask, Mod2Mask | LockMask})
      EXPECT_FALSE(other_can_grab(v, ctrl_alt | lock)) << "lock mask " << lock;
    // Shift was not asked for, so that combination must stay free for other programs.
    EXPECT_TRUE(other_can_grab(v, ctrl_alt | ShiftMask));
    // The play/pause key counts under either keysym the keymap may give it.
    EXPECT_FALSE(other_can_grab(keycode(XF86XK_AudioPlay), 0));
    EXPECT_FALSE(other_can_grab(keycode(XF86XK_AudioPause), 0));
  }
  EXPECT_TRUE(other_can_grab(v, ctrl_alt)) << "released at the end";
  EXPECT_TRUE(other_can_grab(v, ctrl_alt | Mod2Mask | LockMask));
  EXPECT_TRUE(other_can_grab(keycode(XF86XK_AudioPlay), 0));
}

TEST_F(X11HotkeysTest, ACombinationAnotherClientHoldsCostsOnlyThatShortcut) {
  const unsigned v = keycode(0x56);
  const unsigned ctrl_alt = ControlMask | Mod1Mask;
  const ::Window root = DefaultRootWindow(other());
  // Held with Caps Lock only: our first two grabs succeed before the third is refused.
  XGrabKey(other(), static_cast<int>(v), ctrl_alt | LockMask, root, False, GrabModeAsync,
           GrabModeAsync);
  // No error here proves that the other client really got its grab; otherwise the refusal tested
  // below would have no cause.
  ASSERT_FALSE(other_->sync());

  X11Hotkeys hotkeys(server_->name().c_str());
  const auto refused = hotkeys.register_shortcut(ctrl_alt_v_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "HotKey already registered: Control+Alt+KeyV");
  EXPECT_TRUE(hotkeys.register_shortcut(next_).has_value()) << "the next shortcut still registers";

  XUngrabKey(other(), static_cast<int>(v), ctrl_alt | LockMask, root);
  other_->sync();
  // These two masks come first in the order of grab_masks, so they were granted before the
  // refusal. Had they been kept, the other client would be refused here.
  EXPECT_TRUE(other_can_grab(v, ctrl_alt)) << "the grabs made before the refusal were given back";
  EXPECT_TRUE(other_can_grab(v, ctrl_alt | Mod2Mask));
  // Giving back the failed shortcut's grabs must not touch those of next_.
  EXPECT_FALSE(other_can_grab(keycode(XF86XK_AudioNext), 0));
}

TEST_F(X11HotkeysTest, RefusesWithTheReasonAsText) {
  X11Hotkeys hotkeys(server_->name().c_str());
  ASSERT_TRUE(hotkeys.register_shortcut(next_).has_value());
  // The server does not refuse a client a combination that the same client already holds, so a
  // duplicate has to be noticed on the client's side.
  EXPECT_EQ(hotkeys.register_shortcut(next_).error(), "HotKey already registered: MediaTrackNext");
  EXPECT_EQ(hotkeys.register_shortcut(Shortcut({}, "MediaFastForward")).error(),
            "Unable to register hotkey: Unknown scancode for key: MediaFastForward");

  // A keymap without the previous-track key.
  const unsigned prev = keycode(XF86XK_AudioPrev);
  // XKeysymToKeycode answers 0 when no key carries the keysym, and then there would be nothing to
  // remove.
  ASSERT_NE(prev, 0u);
  int per_keycode = 0;
  KeySym* saved = XGetKeyboardMapping(other(), static_cast<KeyCode>(prev), 1, &per_keycode);
  KeySym none[8] = {};
  // XChangeKeyboardMapping reads per_keycode entries from `none`, so a larger count would run past
  // the array's end.
  ASSERT_LE(per_keycode, 8);
  XChangeKeyboardMapping(other(), static_cast<int>(prev), per_keycode, none, 1);
  // The server must have handled the change before the new object below looks up its key over
  // another connection.
  other_->sync();
  const auto missing =
      X11Hotkeys(server_->name().c_str()).register_shortcut(Shortcut({}, "MediaTrackPrevious"));
  // The keymap is restored before the result is asserted, because a failed ASSERT returns at once
  // and would leave the key missing for later tests.
  XChangeKeyboardMapping(other(), static_cast<int>(prev), per_keycode, saved, 1);
  other_->sync();
  XFree(saved);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "Unable to register hotkey: Unable to find keycode for key: MediaTrackPrevious");
}

TEST(X11HotkeysWithoutServer, AnswersSuccessAndNeverListens) {
  // A display number nothing listens on: the connection fails at once.
  X11Hotkeys hotkeys(":65000");
  EXPECT_TRUE(hotkeys.register_shortcut(Shortcut({}, "MediaTrackNext")).has_value());
  // Even an unknown key name is answered with success, unlike the refusal it gets when a server is
  // there.
  EXPECT_TRUE(hotkeys.register_shortcut(Shortcut({}, "NoSuchKey")).has_value());
  bool fired = false;
  hotkeys.listen([&](const ShortcutEvent&) { fired = true; });
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace nelv::platform
