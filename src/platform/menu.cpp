/*
 * Builds GTK menus whose items report clicks by id to the menu's handler. A check item's state
 * lives in a CheckState shared by the item, its handles and the click callback; the widget just
 * shows it, so a click's own flip is undone and set_checked decides. Items are made first, by
 * factories that check the id, and get their signal connection when append puts them into a menu.
 */
#include "platform/menu.hpp"

#include <algorithm>

#include "platform/main_thread.hpp"

namespace nelv::platform {

// A handle may outlive the widget, so the widget is held weakly. GObject keeps the address of
// `item`, which rules out copying or moving the struct.
struct CheckState {
  explicit CheckState(bool initially_checked) : checked(initially_checked) {}
  CheckState(const CheckState&) = delete;
  CheckState& operator=(const CheckState&) = delete;
  // Unregisters that address, or GObject would write into freed memory when the widget dies after
  // this struct.
  ~CheckState() {
    if (item) g_object_remove_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
  }

  void track(GtkCheckMenuItem* widget) {
    item = widget;
    g_object_add_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
  }

  // Shows `checked` on the widget. GTK reports a programmatic change as an
  // activation, so the menu's own handler is held back meanwhile.
  void apply() const {
    if (!item || gtk_check_menu_item_get_active(item) == checked) return;
    // Without the block, restoring the state inside on_activate would activate the item again, and
    // one click would call the menu's handler twice. The id is 0 until append connects the signal.
    if (activate_handler) g_signal_handler_block(item, activate_handler);
    gtk_check_menu_item_set_active(item, checked);
    if (activate_handler) g_signal_handler_unblock(item, activate_handler);
  }

  bool checked;
  GtkCheckMenuItem* item = nullptr;  // cleared by GObject when the widget goes away
  gulong activate_handler = 0;
};

namespace {

// An empty id is refused because append takes it for a separator and would connect no handler.
std::expected<void, std::string> check_id(const std::string& id) {
  const bool plain =
      !id.empty() && std::ranges::all_of(id, [](char c) { return c > ' ' && c < 0x7f; });
  if (!plain) return std::unexpected("menu item id `" + id + "` is not plain printable ASCII");
  return {};
}

// A new widget carries a floating reference; sinking it makes it a real one of ours, apart from
// the one the menu takes.
GtkWidget* owned(GtkWidget* widget) { return GTK_WIDGET(g_object_ref_sink(widget)); }

struct Activation {
  std::string id;
  std::shared_ptr<CheckState> check;
  std::shared_ptr<Menu::Handler> handler;
};

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* activation = static_cast<const Activation*>(data);
  // A click has already flipped a check item; the handler decides its state,
  // so it starts from the state the program last set.
  if (activation->check) activation->check->apply();
  if (*activation->handler) (*activation->handler)(activation->id);
}

}  // namespace

void CheckItemHandle::set_checked(bool checked) const {
  // The task shares ownership of the state, so it can run after the widget is gone; then just the
  // value is recorded.
  post([state = state_, checked] {
    state->checked = checked;
    state->apply();
  });
}

MenuItem::MenuItem(std::string id, GtkWidget* widget, std::shared_ptr<CheckState> check)
    : id_(std::move(id)), widget_(GObjectPtr<GtkWidget>::adopt(widget)), check_(std::move(check)) {}

MenuItem::~MenuItem() = default;

std::expected<MenuItem, std::string> MenuItem::normal(std::string id, const std::string& label) {
  if (auto valid = check_id(id); !valid) return std::unexpected(valid.error());
  return MenuItem(std::move(id), owned(gtk_menu_item_new_with_label(label.c_str())), nullptr);
}

std::expected<MenuItem, std::string> MenuItem::check(std::string id, const std::string& label,
                                                     bool checked) {
  if (auto valid = check_id(id); !valid) return std::unexpected(valid.error());
  GtkWidget* widget = owned(gtk_check_menu_item_new_with_label(label.c_str()));
  // Set before any handler is connected, so the initial state is not reported as a click.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
  auto state = std::make_shared<CheckState>(checked);
  state->track(GTK_CHECK_MENU_ITEM(widget));
  return MenuItem(std::move(id), widget, std::move(state));
}

MenuItem MenuItem::separator() {
  return MenuItem({}, owned(gtk_separator_menu_item_new()), nullptr);
}

std::optional<CheckItemHandle> MenuItem::check_handle() const {
  if (!check_) return std::nullopt;
  return CheckItemHandle(check_);
}

Menu::Menu() : menu_(GObjectPtr<GtkWidget>::adopt(owned(gtk_menu_new()))) {}

Menu::~Menu() {
  // A menu is a toplevel of GTK's own: dropping our reference is not enough.
  if (menu_) gtk_widget_destroy(menu_.get());
}

void Menu::append(MenuItem item) {
  GtkWidget* widget = item.widget_.get();
  gtk_widget_show(widget);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), widget);
  if (item.id_.empty()) return;  // a separator
  items_.emplace_back(item.id_, widget);
  // Owned by the signal connection: the closure's notify below deletes it when the handler is
  // disconnected or the widget goes.
  auto* activation = new Activation{item.id_, item.check_, handler_};
  const gulong handler = g_signal_connect_data(
      widget, "activate", G_CALLBACK(on_activate), activation,
      [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
  if (item.check_) item.check_->activate_handler = handler;
}

// Separators are not in the list, and for an id appended twice the first item wins.
GtkWidget* Menu::native_item(std::string_view id) const {
  for (const auto& [item_id, widget] : items_)
    if (item_id == id) return widget;
  return nullptr;
}

}  // namespace nelv::platform
