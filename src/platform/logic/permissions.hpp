#pragma once
// Which page may run which command: the grants an application carries and the
// decision taken for every command a page sends. Pure data and logic, so the
// decision can be checked without a window.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nelv::platform {

// Where the calling page came from: the application's own asset scheme
// (local), or anywhere else (remote, with the page's address).
struct Origin {
  enum class Kind { local, remote } kind = Kind::remote;
  std::string url;  // the page's address; matched only against remote grants
};

// Local exactly when `page_url` uses `local_scheme` (schemes compare without
// regard to case, as URLs define them).
Origin classify_origin(std::string_view page_url, std::string_view local_scheme);

// The page origins one grant covers.
struct ExecutionContext {
  enum class Kind { local, remote } kind = Kind::local;
  std::vector<std::string> url_patterns;  // remote only: glob patterns of page addresses
};

struct Grant {
  std::vector<std::string> windows;   // glob patterns of window labels
  std::vector<std::string> webviews;  // glob patterns of web view labels
  ExecutionContext context;
};

struct PermissionSet {
  std::map<std::string, std::vector<Grant>, std::less<>> granted;
  // A key here is refused whatever its grants.
  std::map<std::string, std::vector<Grant>, std::less<>> refused;
};

// Glob matching as grants use it: `*` matches any run of characters, `?` any
// one character, everything else itself, byte for byte.
bool glob_match(std::string_view pattern, std::string_view text);

// The grants of `key` that let a page of `origin`, shown in the web view
// `webview` of the window `window`, run it, in their stored order. Empty means
// the command is refused. Keys compare byte for byte.
std::vector<const Grant*> resolve_access(const PermissionSet& set, std::string_view key,
                                         std::string_view window, std::string_view webview,
                                         const Origin& origin);

// What a refused page call fails with.
std::string refusal_text(std::string_view key);

}  // namespace nelv::platform
