#pragma once
// libcurl, loaded the first time a transfer needs it rather than linked: its
// TLS, SSH and directory libraries took ~15 ms of every start, before the
// splash, and most starts ask nothing of the network until the site is on
// the screen.

#include <curl/curl.h>

#include <expected>
#include <string>

#include "platform/logic/c_handle.hpp"

namespace nelv::platform {

// The entry points we use, with the types of the library's header.
struct CurlLibrary {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
  decltype(&curl_free) free = nullptr;
};

// The library, opened and set up by whichever thread asks first; later calls
// return the same. The error names what could not be loaded.
std::expected<const CurlLibrary*, std::string> curl_library();

// Owners of what the library made: there is a handle only once it has loaded.
void release_curl_easy(CURL* handle);
void release_curl_list(curl_slist* list);
void release_curl_url(CURLU* url);
void release_curl_text(char* text);
using CurlEasy = UniqueHandle<CURL, release_curl_easy>;
using CurlList = UniqueHandle<curl_slist, release_curl_list>;
using CurlUrl = UniqueHandle<CURLU, release_curl_url>;
using CurlText = UniqueHandle<char, release_curl_text>;

}  // namespace nelv::platform
