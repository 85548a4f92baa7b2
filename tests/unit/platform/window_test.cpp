// The native window's close handling against a real X server.
#include "platform/window.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/xvfb.hpp"

namespace nelv::platform {
namespace {

class WindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::Xvfb;
    if (server_->name().empty()) return;
    gdk_set_allowed_backends("x11");
    // The test's display has no accessibility bus to offer.
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    const char* argv[] = {"window_test", "--display", server_->name().c_str(), nullptr};
    int argc = 3;
    char** args = const_cast<char**>(argv);
    gtk_ready_ = gtk_init_check(&argc, &args);
  }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override { ASSERT_TRUE(gtk_ready_) << "no X server for GTK"; }

  // GTK sends a close request's delete event from the main loop.
  static void run_pending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  static inline test::Xvfb* server_ = nullptr;
  static inline bool gtk_ready_ = false;
};

// A close listener may end the window (the Signal rules allow it): the close
// then goes no further, and nothing reads the window that is gone.
TEST_F(WindowTest, AListenerThatDestroysTheWindowEndsTheClose) {
  auto window = std::make_unique<Window>(WindowOptions{.label = "main", .title = "t"}, nullptr);
  gtk_widget_realize(GTK_WIDGET(window->native()));
  bool handled = false;
  window->set_close_request_handler([&handled](Window&) { return handled = true; });
  window->add_close_request_listener([&window](Window&) { window.reset(); });
  window->close();
  run_pending();
  EXPECT_FALSE(window);
  EXPECT_FALSE(handled);
}

// Without one, the handler decides as before.
TEST_F(WindowTest, TheCloseHandlerDecidesAfterTheListeners) {
  Window window(WindowOptions{.label = "main", .title = "t"}, nullptr);
  gtk_widget_realize(GTK_WIDGET(window.native()));
  int order = 0;
  int listened = 0;
  int handled = 0;
  window.add_close_request_listener([&](Window&) { listened = ++order; });
  window.set_close_request_handler([&](Window&) {
    handled = ++order;
    return true;
  });
  window.close();
  run_pending();
  EXPECT_EQ(listened, 1);
  EXPECT_EQ(handled, 2);
  // Prevented: the window is still there.
  EXPECT_NE(window.native(), nullptr);
}

}  // namespace
}  // namespace nelv::platform
