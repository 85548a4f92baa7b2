#pragma once
// The tray icon: an AppIndicator showing an image with a menu attached. The
// indicator host (the desktop's panel) draws the icon and opens the menu.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/appindicator_library.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/menu.hpp"
#include "platform/tray_icon_file.hpp"

namespace nelv::platform {

// A pointer event on the icon, for hosts that report them.
struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave, scroll } kind = Kind::click;
  enum class Button { left, right, middle } button = Button::left;
  enum class ButtonState { pressed, released } button_state = ButtonState::released;
  // For a scroll: whether the wheel turned up, and how far, in the panel's
  // own units (a notch, or a wheel angle of 120 to the notch) as the
  // indicator library passes it on: its abs() of what the panel sent, which
  // leaves INT_MIN negative, so only its size counts.
  bool scroll_up = false;
  int scroll_distance = 0;
};

class Tray {
 public:
  using EventHandler = std::function<void(const TrayEvent&)>;

  // GUI thread. Fails when no AppIndicator library can be loaded, the icon
  // file cannot be written or there is no session bus to show it on. A
  // middle click on the icon activates the menu's item `middle_click_item`
  // (none when empty).
  static std::expected<std::unique_ptr<Tray>, std::string> create(
      GdkPixbuf* icon, Menu menu, Menu::Handler on_menu_event, EventHandler on_tray_event,
      std::string middle_click_item = {});
  // Whether a panel that shows status icons is on the session bus now: a
  // window hidden to a tray nobody shows is lost to its user.
  bool has_host() const { return host_present_; }

  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

 private:
  Tray(AppIndicatorLibrary library, std::unique_ptr<TrayIconFile> icon, Menu menu,
       EventHandler on_tray_event, std::string middle_click_item);

  std::expected<void, std::string> make_indicator();
  // The library may hold an indicator we let go of for a while longer: its
  // signals are cut first, so none reaches a tray that is gone.
  void drop_indicator();
  static void on_scroll(GObject* indicator, gint delta, guint direction, gpointer tray);
  void watch_panel();
  void check_registration_soon();
  static gboolean check_registration(gpointer tray);

  AppIndicatorLibrary library_;
  std::unique_ptr<TrayIconFile> icon_;
  Menu menu_;
  // AppIndicator hosts open the menu themselves on a click and report no
  // clicks; of the pointer events only the wheel reaches the handler.
  EventHandler on_tray_event_;
  std::string middle_click_item_;
  gulong scroll_handler_ = 0;
  GObjectPtr<GDBusConnection> session_bus_;
  GObjectPtr<GObject> indicator_;  // declared last: goes first, before its menu and icon
  guint panel_watch_ = 0;
  guint registration_check_ = 0;
  int registration_attempts_ = 0;
  bool host_present_ = false;
};

}  // namespace nelv::platform
