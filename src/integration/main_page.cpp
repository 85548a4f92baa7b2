/*
 * Wires main's page to the player, the browser and the helpers that reload or tidy its engine
 * process. MainPage::attach installs everything once; afterwards the work runs in callbacks from
 * the page. MainPage itself holds just the reload and the zoom.
 */
#include "integration/main_page.hpp"

#include "core/config.hpp"
#include "integration/logic/new_window_policy.hpp"
#include "integration/page_recovery.hpp"
#include "integration/web_process_collection.hpp"
#include "integration/web_process_recycle.hpp"
#include "platform/diagnostics.hpp"

namespace nelv::integration {
namespace {

// The callbacks keep a reference to the player, so it must outlive their use by the page.
void relay_declarations(platform::WebPage& page, MprisPlayer& player) {
  page.set_data_handler([&player](platform::WebPage& from, const std::string& text) {
    player.receive(from.document_uri(), text);
  });
  // A process that has died can no longer declare that its track ended, so the player is told
  // here.
  page.add_web_process_listener(
      [&player](platform::WebPage&, platform::WebProcessEnd) { player.forget_page(); });
  // A new document (a reload, a navigation) ends what the old one played;
  // the new one declares afresh.
  page.add_load_listener([&player](platform::WebPage&, const platform::PageLoadEvent& event) {
    // Only the start of a load counts; forgetting at a later stage could discard what the new
    // document has already declared.
    if (event.stage == platform::PageLoad::started) player.forget_page();
  });
}

// The site's links to other windows open in the browser; main never opens
// a second web view.
void open_new_windows_in_browser(platform::Window& main) {
  main.page().set_new_window_handler(
      [site_origin = core::shell_url(), &main](platform::WebPage& page,
                                               const platform::NewWindowRequest& request) {
        // The page's address is read at each request, since main may have navigated since the
        // handler was set. A request the policy turns down is dropped without a message.
        if (!opens_in_browser(site_origin, page.document_uri(), request.uri, request.user_gesture))
          return;
        if (auto opened = main.open_in_browser(request.uri); !opened)
          platform::report_to_user("NelvMusic: " + request.uri +
                                   " could not be opened in the browser: " + opened.error());
      });
}

}  // namespace

MainPage::MainPage(std::shared_ptr<SiteReload> reload, std::shared_ptr<PageZoom> zoom)
    : reload_(std::move(reload)), zoom_(std::move(zoom)) {}

std::shared_ptr<MainPage> MainPage::attach(platform::App& app, platform::Window& main,
                                           MprisPlayer& player) {
  platform::WebPage& page = main.page();
  relay_declarations(page, player);
  open_new_windows_in_browser(main);
  recover_page_after_engine_death(page);
  WebProcessRecycle::attach(app, main, player);
  collect_web_process_garbage_while_playing(main, player);
  return std::make_shared<MainPage>(SiteReload::attach(main), PageZoom::attach(page));
}

}  // namespace nelv::integration
