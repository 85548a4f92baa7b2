#include "integration/cover_cache.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config.hpp"
#include "integration/logic/atomic_file.hpp"
#include "integration/logic/cover_cache.hpp"
#include "platform/application.hpp"
#include "platform/diagnostics.hpp"
#include "platform/image_decoding.hpp"
#include "platform/logic/http_client.hpp"
#include "platform/logic/peer_address.hpp"
#include "platform/logic/worker_pool.hpp"
#include "platform/main_thread.hpp"

namespace nelv::integration {
namespace {

namespace fs = std::filesystem;

// Answers remembered for the covers asked for last, a failure too: a cover
// that could not be had is not asked for again on every declaration.
constexpr std::size_t kRememberedCovers = 32;

std::expected<fs::path, std::string> covers_folder() {
  auto base = core::app_cache_directory();
  if (!base) return std::unexpected("no cache directory: " + base.error());
  return fs::path(*base) / "covers";
}

// Any thread: why a cover is not shown, on standard error, with no more of
// an inline picture's address than a line holds.
void report_unused(const std::string& url, const std::string& why) {
  constexpr std::size_t kShownLength = 160;
  const std::string shown = url.size() > kShownLength ? url.substr(0, kShownLength) + "…" : url;
  platform::report_to_user("NelvMusic: the cover " + shown + " is not used: " + why);
}

// Worker thread: the picture's bytes as the server sends them, within the
// bounds.
std::expected<std::string, std::string> fetch_cover(const std::string& url, CoverSource source,
                                                    const std::string& user_agent) {
  // The site's own address is trusted whatever it is (a test build's site
  // is on this machine), so nothing leads away from it; elsewhere every
  // connection, a redirect's too, must reach the public internet over https.
  platform::HttpRequest request{.url = url,
                                .trust_store = platform::trust_store_from_environment(),
                                .user_agent = user_agent,
                                .follow_redirects = source == CoverSource::public_https,
                                .time_limit = std::chrono::milliseconds(kCoverTimeLimitMs)};
  if (source == CoverSource::public_https) {
    request.protocols = "https";
    request.allow_peer = platform::is_public_address;
  }
  std::string body;
  bool too_large = false;
  const auto head = platform::http_get(request, [&](const platform::HttpResponseHead& response,
                                                    std::span<const unsigned char> chunk) {
    if (response.status < 200 || response.status > 299) return false;
    if (response.content_length.value_or(0) > kMaxCoverBytes ||
        body.size() + chunk.size() > kMaxCoverBytes) {
      too_large = true;
      return false;
    }
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  });
  if (!head) return std::unexpected(head.error().message);
  if (head->status < 200 || head->status > 299)
    return std::unexpected("status " + std::to_string(head->status));
  if (too_large) return std::unexpected("larger than " + std::to_string(kMaxCoverBytes) + " bytes");
  return body;
}

// Worker thread: the folder as it stands, for the sweep.
void sweep(const fs::path& folder) {
  std::error_code error;
  std::vector<CachedCoverFile> files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    struct stat status {};
    if (lstat(it->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    files.push_back({it->path().filename().native(),
                     std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec});
  }
  for (const auto& name : covers_to_sweep(std::move(files), kKeptCovers))
    fs::remove(folder / name, error);
}

// Worker thread: the file that keeps the cover of `url`, written now unless
// an earlier start left it.
std::expected<fs::path, std::string> obtain_cover(const std::string& url, CoverSource source,
                                                  const std::string& user_agent) {
  auto folder = covers_folder();
  if (!folder) return std::unexpected(folder.error());
  for (const char* extension : {"jpg", "png"}) {
    const fs::path kept = *folder / cover_file_name(url, extension);
    // Used again, it counts as new for the sweep.
    if (utimensat(AT_FDCWD, kept.c_str(), nullptr, 0) == 0) return kept;
  }
  auto bytes = source == CoverSource::inline_data ? inline_cover_bytes(url)
                                                  : fetch_cover(url, source, user_agent);
  if (!bytes) return std::unexpected(bytes.error());
  const std::span picture(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  auto image = platform::decode_image(picture, kCoverSide, kMaxCoverSourceSide);
  if (!image) return std::unexpected(image.error());
  auto encoded = platform::encode_image(*image);
  if (!encoded) return std::unexpected(encoded.error());
  if (g_mkdir_with_parents(folder->c_str(), 0700) != 0)
    return std::unexpected("the folder " + folder->native() + " cannot be made");
  const fs::path file = *folder / cover_file_name(url, encoded->extension);
  if (auto written = write_file_atomically(file, encoded->bytes); !written)
    return std::unexpected(written.error());
  sweep(*folder);
  return file;
}

}  // namespace

struct CoverCache::Store : std::enable_shared_from_this<Store> {
  struct Waiting {
    std::string url;
    std::vector<Answer> answers;
  };

  explicit Store(std::string origin) : site_origin(std::move(origin)) {}

  std::string site_origin;
  std::string user_agent;
  // By the covers' keys: an inline cover's address can be long.
  std::deque<std::pair<std::string, std::optional<std::string>>> remembered;
  std::optional<Waiting> fetching;
  std::optional<Waiting> next;

  // The answer remembered for `url`; none when there is none, or when the
  // file it names went since (the sweep, another shell's, or the user), so
  // that the cover is made again rather than shown as a file that is gone.
  const std::optional<std::string>* recall(const std::string& url) {
    const std::string key = cover_key(url);
    const auto found = std::find_if(remembered.begin(), remembered.end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    if (found == remembered.end()) return nullptr;
    if (found->second && !still_kept(*found->second)) {
      remembered.erase(found);
      return nullptr;
    }
    return &found->second;
  }

  // Used again, it counts as new for the sweep.
  static bool still_kept(const std::string& file_url) {
    gchar* path = g_filename_from_uri(file_url.c_str(), nullptr, nullptr);
    const bool kept = path && utimensat(AT_FDCWD, path, nullptr, 0) == 0;
    g_free(path);
    return kept;
  }

  void remember(const std::string& url, std::optional<std::string> file_url) {
    remembered.emplace_front(cover_key(url), std::move(file_url));
    if (remembered.size() > kRememberedCovers) remembered.pop_back();
  }

  void request(const std::string& url, Answer answer) {
    if (const auto* known = recall(url)) return answer(*known);
    const CoverSource source = cover_source(url, site_origin);
    if (source == CoverSource::refused) {
      report_unused(url, "it is neither the site's nor on https nor in the page");
      remember(url, std::nullopt);
      return answer(std::nullopt);
    }
    if (fetching && fetching->url == url) return fetching->answers.push_back(std::move(answer));
    if (fetching) {
      // The answers of the cover this one replaces wait for this one: the
      // media player and the notifications ask alike, and one's newer
      // cover must not leave the other unanswered.
      if (!next) next = Waiting{url, {}};
      next->url = url;
      return next->answers.push_back(std::move(answer));
    }
    fetching = Waiting{url, {}};
    fetching->answers.push_back(std::move(answer));
    platform::spawn_detached([weak = weak_from_this(), url, source, user_agent = user_agent] {
      auto file = obtain_cover(url, source, user_agent);
      std::optional<std::string> file_url;
      if (file) {
        if (gchar* uri = g_filename_to_uri(file->c_str(), nullptr, nullptr)) {
          file_url = uri;
          g_free(uri);
        }
      } else {
        report_unused(url, file.error());
      }
      platform::post([weak, file_url = std::move(file_url)] {
        if (const auto state = weak.lock()) state->fetched(file_url);
      });
    });
  }

  void fetched(const std::optional<std::string>& file_url) {
    Waiting done = std::move(*std::exchange(fetching, std::nullopt));
    remember(done.url, file_url);
    for (const auto& answer : done.answers) answer(file_url);
    if (auto waiting = std::exchange(next, std::nullopt))
      for (auto& answer : waiting->answers) request(waiting->url, std::move(answer));
  }
};

CoverCache::CoverCache(std::string site_origin)
    : store_(std::make_shared<Store>(std::move(site_origin))) {}

CoverCache::~CoverCache() = default;

std::expected<void, std::string> CoverCache::start(platform::App& app) {
  store_->user_agent = "NelvMusic/" + app.context().version;
  platform::spawn_detached([] {
    if (auto folder = covers_folder()) sweep(*folder);
  });
  return {};
}

void CoverCache::request(const std::string& url, Answer answer) {
  store_->request(url, std::move(answer));
}

}  // namespace nelv::integration
