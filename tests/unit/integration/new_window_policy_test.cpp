/*
 * Checks opens_in_browser, which decides whether a request for a new window goes to the system's
 * browser. Three conditions must hold together: the asking document belongs to the site, the user
 * clicked, and the target is an http or https address with a host. Most refused rows break a
 * single condition, so a failure points to the one that stopped working.
 */
#include "integration/logic/new_window_policy.hpp"

#include <gtest/gtest.h>

namespace nelv::integration {
namespace {

constexpr const char* kSite = "https://music.nelv.ru";

TEST(NewWindowPolicy, OnlyTheSitesOwnClickOnAWebAddressOpensTheBrowser) {
  struct Case {
    const char* document;
    const char* target;
    bool gesture;
    bool opens;
  };
  const Case cases[] = {
      {"https://music.nelv.ru/album/1", "https://example.org/artist", true, true},
      {"https://music.nelv.ru", "http://example.org/", true, true},
      {"https://music.nelv.ru/", "https://music.nelv.ru/help", true, true},
      // Script alone: a pop-up.
      {"https://music.nelv.ru/", "https://example.org/", false, false},
      // Another document in the window, or a look-alike host.
      {"https://example.org/", "https://example.org/", true, false},
      {"https://music.nelv.ru.example.org/", "https://example.org/", true, false},
      {"", "https://example.org/", true, false},
      // Schemes a browser would hand to something else, or nothing at all.
      {"https://music.nelv.ru/", "file:///etc/passwd", true, false},
      {"https://music.nelv.ru/", "javascript:alert(1)", true, false},
      {"https://music.nelv.ru/", "mailto:a@b.c", true, false},
      {"https://music.nelv.ru/", "about:blank", true, false},
      {"https://music.nelv.ru/", "", true, false},
      {"https://music.nelv.ru/", "https://", true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(opens_in_browser(kSite, c.document, c.target, c.gesture), c.opens)
        << c.document << " -> " << c.target << (c.gesture ? " (click)" : " (script)");
}

}  // namespace
}  // namespace nelv::integration
