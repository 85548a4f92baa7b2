#include "shell/setup.hpp"

#include <chrono>

#include "core/page_colour.hpp"
#include "integration/logic/new_window_policy.hpp"
#include "integration/page_recovery.hpp"
#include "integration/page_zoom.hpp"
#include "integration/site_reload.hpp"
#include "integration/tray_menu.hpp"
#include "integration/web_process_collection.hpp"
#include "integration/web_process_recycle.hpp"
#include "integration/window_keys.hpp"
#include "platform/diagnostics.hpp"
#include "platform/url.hpp"
#include "shell/close_handlers.hpp"
#include "shell/splash_handoff.hpp"
#include "shell/window_definitions.hpp"
#include "update/check_for_updates.hpp"

namespace nelv::shell {
namespace {

// How long the mini-player's page waits for main's first frames at most.
constexpr std::chrono::milliseconds kMiniPlayerWait{4000};

// Read from the page itself, so the window and the page cannot disagree.
std::optional<platform::Rgb> splash_background(const ApplicationContext& context) {
  const auto page = context.platform.assets.get(kSplashPage);
  return page ? core::page_background_colour(*page) : std::nullopt;
}

}  // namespace

std::expected<void, std::string> setup_shell(platform::App& app, const ApplicationContext& context,
                                             Services& services) {
  // The splash is on the screen first; its page, though, runs in main's web
  // process, made with main's page: one engine process starts, not two, on
  // a machine whose cores the start keeps busy.
  const platform::WindowOptions splash_options = splash_window_options(splash_background(context));
  app.show_frame_early(splash_options);
  auto site_url = platform::parse_url(core::shell_url());
  if (!site_url) return std::unexpected(site_url.error());
  auto main = app.create_window(main_window_options(*site_url));
  if (!main) return std::unexpected(main.error());
  auto splash = app.create_window(splash_options);
  if (!splash) return std::unexpected(splash.error());

  platform::Window* main_window = app.find_window(core::kMainLabel);
  main_window->set_close_request_handler(hide_to_tray_on_close(app));
  integration::MprisPlayer& player = services.media_player;
  platform::WebPage& main_page = main_window->page();
  main_page.set_data_handler([&player](platform::WebPage& page, const std::string& text) {
    player.receive(page.document_uri(), text);
  });
  main_page.add_web_process_listener(
      [&player](platform::WebPage&, platform::WebProcessEnd) { player.forget_page(); });
  // A new document (a reload, a navigation) ends what the old one played;
  // the new one declares afresh.
  main_page.add_load_listener([&player](platform::WebPage&, const platform::PageLoadEvent& event) {
    if (event.stage == platform::PageLoad::started) player.forget_page();
  });
  main_page.set_new_window_handler(
      [site_origin = core::shell_url(), main_window](platform::WebPage& page,
                                                     const platform::NewWindowRequest& request) {
        if (!integration::opens_in_browser(site_origin, page.document_uri(), request.uri,
                                           request.user_gesture))
          return;
        if (auto opened = main_window->open_in_browser(request.uri); !opened)
          platform::report_to_user("NelvMusic: " + request.uri +
                                   " could not be opened in the browser: " + opened.error());
      });
  platform::Window* splash_window = app.find_window(core::kSplashLabel);
  splash_window->page().add_load_listener(
      [&main_page](platform::WebPage&, const platform::PageLoadEvent& event) {
        if (event.stage == platform::PageLoad::finished) main_page.load_deferred();
      });
  // A splash closed before its page loaded must not leave the site unloaded.
  splash_window->add_close_request_listener(
      [&main_page](platform::Window&) { main_page.load_deferred(); });

  auto mini_player_address = platform::parse_url(core::mini_player_url());
  if (!mini_player_address) return std::unexpected(mini_player_address.error());
  auto mini_player = app.create_window(mini_player_window_options(*mini_player_address));
  if (!mini_player) return std::unexpected(mini_player.error());
  platform::Window* mini_player_window = app.find_window(core::kMiniPlayerLabel);
  // Every finished load of the site that is not the shell's own starts a
  // silent update check; the first one also lets the mini-player load its
  // page, once main has painted: the two pages share a web process, and
  // main's first frames on the screen come first.
  main_page.add_load_listener(make_splash_handoff(
      *main_window, *splash,
      [&main_page, &mini_player_page = mini_player_window->page()] {
        main_page.when_painted(kMiniPlayerWait,
                               [&mini_player_page] { mini_player_page.load_deferred(); });
      },
      [&app, &services] { update::check_for_updates(app, services.updater, false); }));
  // The three pages share one engine process: its death blanks them all.
  for (platform::Window* window : {main_window, splash_window, mini_player_window})
    integration::recover_page_after_engine_death(window->page());
  integration::WebProcessRecycle::attach(app, *main_window, services.media_player);
  integration::collect_web_process_garbage_while_playing(*main_window, services.media_player);

  auto site_reload = integration::SiteReload::attach(*main_window);
  // The mini-player's page comes from the same site and fails with it; left
  // alone it would keep the failure page after main has recovered.
  integration::SiteReload::attach(*mini_player_window);
  // The mini-player keeps its own size: only main's page zooms.
  if (auto keys = integration::bind_main_window_keys(
          app, *main_window, [site_reload] { site_reload->reload(); },
          integration::PageZoom::attach(main_window->page()));
      !keys)
    return keys;
  if (auto keys = integration::bind_mini_player_keys(*mini_player_window); !keys) return keys;

  integration::TrayMenuHooks tray_hooks;
  tray_hooks.check_updates = [&app, &services] {
    update::check_for_updates(app, services.updater, true);
  };
  tray_hooks.mini_player_item_created =
      [mini_player_window](const platform::CheckItemHandle& item) {
        mini_player_window->set_close_request_handler(
            hide_on_close([item] { item.set_checked(false); }));
      };
  return integration::build_tray(app, services.commands, services.launch_at_login.manager(),
                                 std::move(tray_hooks));
}

}  // namespace nelv::shell
