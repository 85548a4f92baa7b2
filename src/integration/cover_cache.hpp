#pragma once
// The covers the desktop is shown, as files of our own: the desktop's media
// widgets, its lock screen and notification servers load no remote
// pictures, and none of them should fetch a page's addresses themselves.
// Each declared cover is fetched once (bounded, its peer checked), decoded
// to at most kCoverSide a side and written atomically under the user's
// cache directory, where the newest few stay from one start to the next.
//
// GUI thread only; fetching, decoding and writing happen on a worker.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/service.hpp"

namespace nelv::integration {

class CoverCache final : public platform::Service {
 public:
  // The file:// address of the cover, or nothing when it cannot be had.
  using Answer = std::function<void(const std::optional<std::string>& file_url)>;

  // Covers of `site_origin` are fetched whatever its address; any other
  // only over https from the public internet, or from the declaration
  // itself (a data: address).
  explicit CoverCache(std::string site_origin);
  ~CoverCache() override;
  CoverCache(const CoverCache&) = delete;
  CoverCache& operator=(const CoverCache&) = delete;

  std::string_view name() const override { return "cover cache"; }
  // Tidies the folder, on a worker.
  std::expected<void, std::string> start(platform::App& app) override;
  // `answer` is told the cover of `url`: before this returns when it is
  // known already (and its file is still there), else once it has been
  // fetched. Only the latest of the covers asked for while a fetch is under
  // way is fetched next; the answers of one that a later one replaced are
  // told the later one's, so an answer that matters checks which cover it
  // asked for is still wanted.
  void request(const std::string& url, Answer answer);

  struct Store;

 private:
  std::shared_ptr<Store> store_;
};

}  // namespace nelv::integration
