#include "platform/logic/curl_library.hpp"

#include <dlfcn.h>

#include "platform/logic/library_symbol.hpp"

namespace nelv::platform {
namespace {

// The soname of the library this program is built against.
constexpr const char* kCurlLibrary = "libcurl.so.4";

std::expected<CurlLibrary, std::string> load() {
  // Kept for the life of the process: handles made by it may outlive any
  // one user of it.
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::unexpected(std::string("libcurl could not be loaded: ") + dlerror());
  CurlLibrary curl;
  decltype(&curl_global_init) global_init = nullptr;
  const bool complete = resolve_symbol(library, "curl_global_init", global_init) &&
                        resolve_symbol(library, "curl_easy_init", curl.easy_init) &&
                        resolve_symbol(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                        resolve_symbol(library, "curl_easy_setopt", curl.easy_setopt) &&
                        resolve_symbol(library, "curl_easy_perform", curl.easy_perform) &&
                        resolve_symbol(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                        resolve_symbol(library, "curl_easy_strerror", curl.easy_strerror) &&
                        resolve_symbol(library, "curl_slist_append", curl.slist_append) &&
                        resolve_symbol(library, "curl_slist_free_all", curl.slist_free_all) &&
                        resolve_symbol(library, "curl_url", curl.url) &&
                        resolve_symbol(library, "curl_url_cleanup", curl.url_cleanup) &&
                        resolve_symbol(library, "curl_url_set", curl.url_set) &&
                        resolve_symbol(library, "curl_url_get", curl.url_get) &&
                        resolve_symbol(library, "curl_url_strerror", curl.url_strerror) &&
                        resolve_symbol(library, "curl_free", curl.free);
  if (!complete) {
    dlclose(library);
    return std::unexpected(std::string(kCurlLibrary) + " lacks functions this program uses");
  }
  if (const CURLcode code = global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return std::unexpected(std::string("libcurl could not be set up: ") + curl.easy_strerror(code));
  return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
  // Set up once, under the lock of a function's static: libcurl's own set-up
  // must not run on two threads at once.
  static const std::expected<CurlLibrary, std::string> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

void release_curl_easy(CURL* handle) { (*curl_library())->easy_cleanup(handle); }
void release_curl_list(curl_slist* list) { (*curl_library())->slist_free_all(list); }
void release_curl_url(CURLU* url) { (*curl_library())->url_cleanup(url); }
void release_curl_text(char* text) { (*curl_library())->free(text); }

}  // namespace nelv::platform
