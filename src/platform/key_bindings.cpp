#include "platform/key_bindings.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "platform/signal_data.hpp"

namespace nelv::platform {
namespace {

struct ParsedBinding {
  guint keyval;
  GdkModifierType modifiers;
  std::function<void()> action;
};

struct KeyTable {
  std::vector<ParsedBinding> bindings;
  // Keys whose press we took, so that their release is kept from the page too.
  std::set<guint16> taken;
};

bool matches(const ParsedBinding& binding, guint keyval, GdkModifierType modifiers) {
  return binding.modifiers == modifiers && binding.keyval == gdk_keyval_to_lower(keyval);
}

const ParsedBinding* find_binding(const KeyTable& table, const GdkEventKey& event) {
  const auto modifiers =
      static_cast<GdkModifierType>(event.state & gtk_accelerator_get_default_mod_mask());
  for (const auto& binding : table.bindings)
    if (matches(binding, event.keyval, modifiers)) return &binding;
  if (event.group == 0) return nullptr;
  // With a non-Latin layout active (Russian, say) Ctrl+R yields a Cyrillic
  // letter; the same physical key in the first layout is what the user means.
  guint first_layout_keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  if (!gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                           static_cast<GdkModifierType>(event.state), 0,
                                           &first_layout_keyval, nullptr, nullptr, nullptr))
    return nullptr;
  for (const auto& binding : table.bindings)
    if (matches(binding, first_layout_keyval, modifiers)) return &binding;
  return nullptr;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& table = signal_data<KeyTable>(data);
  const ParsedBinding* binding = find_binding(table, *event);
  if (!binding) return FALSE;
  table.taken.insert(event->hardware_keycode);
  // Auto-repeat of a held key acts again, as a held F5 does in a browser.
  binding->action();
  return TRUE;
}

gboolean on_key_release(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& table = signal_data<KeyTable>(data);
  return table.taken.erase(event->hardware_keycode) > 0 ? TRUE : FALSE;
}

constexpr double kMostNotches = 64;

struct WheelBinding {
  std::function<void(int)> turned;
  double smooth_sum = 0;  // a touchpad's scrolling not yet a whole notch
};

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK) return FALSE;
  auto& binding = signal_data<WheelBinding>(data);
  switch (event->direction) {
    case GDK_SCROLL_UP:
      binding.turned(1);
      break;
    case GDK_SCROLL_DOWN:
      binding.turned(-1);
      break;
    case GDK_SCROLL_SMOOTH: {
      // GTK's smooth deltas grow downwards; one notch of a wheel is 1. A
      // wild delta is held to a few notches rather than overflow the count.
      binding.smooth_sum =
          std::clamp(binding.smooth_sum - event->delta_y, -kMostNotches, kMostNotches);
      const auto notches = static_cast<int>(binding.smooth_sum);
      binding.smooth_sum -= notches;
      if (notches != 0) binding.turned(notches);
      break;
    }
    default:
      break;  // sideways: nothing to zoom, and still not the page's
  }
  return TRUE;
}

}  // namespace

std::expected<void, std::string> bind_control_wheel(WebPage& page,
                                                    std::function<void(int notches)> turned) {
  if (!page.web_view()) return std::unexpected("the page of " + page.label() + " is gone");
  // The web view handles scrolling in its class handler, which runs after
  // this one: returning TRUE here keeps the event from the page.
  connect_with_data(page.web_view(), "scroll-event", G_CALLBACK(on_scroll),
                    std::make_shared<WheelBinding>(WheelBinding{std::move(turned)}));
  return {};
}

std::expected<void, std::string> bind_keys(Window& window, std::vector<KeyBinding> bindings) {
  if (!window.native()) return std::unexpected("the window " + window.label() + " is gone");
  auto table = std::make_shared<KeyTable>();
  for (auto& binding : bindings) {
    guint keyval = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(binding.accelerator.c_str(), &keyval, &modifiers);
    if (keyval == 0) return std::unexpected("not a key: " + binding.accelerator);
    table->bindings.push_back({gdk_keyval_to_lower(keyval), modifiers, std::move(binding.action)});
  }
  // The toplevel sees a key before it hands it to the focused web view, and a
  // handler that returns TRUE ends it there.
  connect_with_data(window.native(), "key-press-event", G_CALLBACK(on_key_press), table);
  connect_with_data(window.native(), "key-release-event", G_CALLBACK(on_key_release), table);
  return {};
}

}  // namespace nelv::platform
