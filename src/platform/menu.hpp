#pragma once
// A flat native menu built from items that exist before the menu does, so that
// handles of check items can be handed out while the menu is still assembled.
// Activations reach one handler as item ids, on the GUI thread.

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gobject_ptr.hpp"

namespace nelv::platform {

struct CheckState;

// A check item's checked state, settable from any thread. The state is only
// ever what the program last set: a user's click reports the item's id and
// leaves the state to the handler. Setting it never reports an activation.
class CheckItemHandle {
 public:
  explicit CheckItemHandle(std::shared_ptr<CheckState> state) : state_(std::move(state)) {}
  void set_checked(bool checked) const;

 private:
  std::shared_ptr<CheckState> state_;
};

class MenuItem {
 public:
  // Ids are non-empty printable ASCII, since menu events carry them.
  static std::expected<MenuItem, std::string> normal(std::string id, const std::string& label);
  static std::expected<MenuItem, std::string> check(std::string id, const std::string& label,
                                                    bool checked);
  static MenuItem separator();

  MenuItem(MenuItem&&) = default;
  MenuItem& operator=(MenuItem&&) = default;
  ~MenuItem();

  const std::string& id() const { return id_; }
  // Present for check items only.
  std::optional<CheckItemHandle> check_handle() const;

 private:
  friend class Menu;
  MenuItem(std::string id, GtkWidget* widget, std::shared_ptr<CheckState> check);

  std::string id_;
  GObjectPtr<GtkWidget> widget_;  // ours until a menu takes it
  std::shared_ptr<CheckState> check_;
};

class Menu {
 public:
  using Handler = std::function<void(const std::string& id)>;

  Menu();
  Menu(Menu&&) = default;
  Menu& operator=(Menu&&) = default;
  ~Menu();

  void append(MenuItem item);
  // Receives every activation from now on; GUI thread.
  void set_handler(Handler handler) { *handler_ = std::move(handler); }

  GtkMenu* native() const { return GTK_MENU(menu_.get()); }
  // The menu's widget of the item `id`, null when the menu has none.
  GtkWidget* native_item(std::string_view id) const;

 private:
  GObjectPtr<GtkWidget> menu_;
  // The items' widgets, which the menu owns, by id.
  std::vector<std::pair<std::string, GtkWidget*>> items_;
  // Shared with the items' signal closures, which may outlive a moved-from menu.
  std::shared_ptr<Handler> handler_ = std::make_shared<Handler>();
};

}  // namespace nelv::platform
