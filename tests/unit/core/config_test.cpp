#include "core/config.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/embedded_assets.hpp"

namespace nelv::core {
namespace {

TEST(ConfigDirectory, FollowsAnAbsoluteXdgConfigHomeOnly) {
  const struct {
    const char* xdg;
    const char* home;
    const char* expected;  // nullptr: unknown path
  } cases[] = {
      {"/xdg", "/home/u", "/xdg/ru.nelvmusic.desktop"},
      {"relative/xdg", "/home/u", "/home/u/.config/ru.nelvmusic.desktop"},
      {"", "/home/u", "/home/u/.config/ru.nelvmusic.desktop"},
      {nullptr, "/home/u", "/home/u/.config/ru.nelvmusic.desktop"},
      {"/xdg", "", "/xdg/ru.nelvmusic.desktop"},
      {nullptr, "", nullptr},
      {"relative", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto directory = config_directory(c.xdg, c.home, kApplicationIdentifier);
    if (c.expected) {
      ASSERT_TRUE(directory.has_value()) << (c.xdg ? c.xdg : "(unset)");
      EXPECT_EQ(*directory, c.expected);
    } else {
      ASSERT_FALSE(directory.has_value());
      EXPECT_EQ(directory.error(), "unknown path");
    }
  }
}

TEST(BuiltInConfig, CarriesTheShellsIdentity) {
  const auto config = built_in_config();
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->product_name, "NelvMusic");
  EXPECT_EQ(config->version, "1.56.6");
  EXPECT_EQ(config->identifier.size(), 20u);
  EXPECT_TRUE(
      std::regex_match(config->identifier, std::regex(R"([a-z0-9-]+(\.[a-z0-9-]+)*\.desktop)")));
  EXPECT_FALSE(config->security.csp.has_value());
  EXPECT_FALSE(config->security.dev_csp.has_value());

  const auto package = built_in_package_info(*config);
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->name, "NelvMusic");
  EXPECT_EQ(package->version.major, 1u);
  EXPECT_EQ(package->version.minor, 56u);
  EXPECT_EQ(package->version.patch, 6u);
  EXPECT_TRUE(package->version.pre_release.empty());
  EXPECT_TRUE(package->version.build.empty());
  EXPECT_EQ(package->description.size(), 68u);
}

TEST(BuiltInConfig, UpdaterSettingsHaveTheirForm) {
  const auto config = built_in_config().value();
  ASSERT_EQ(config.updater.endpoints.size(), 1u);
  const std::string& endpoint = config.updater.endpoints[0];
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/nelv-stream/downloads/desktop/windows/latest.json"));

  // The key is Base64 of a minisign public key file: a 56-character comment
  // line ending in the 16-digit key id, then 56 Base64 characters of key.
  EXPECT_EQ(config.updater.pubkey.size(), 152u);
  const auto decoded = [](const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (char c : text) {
      if (c == '=') break;
      value = (value * 64 + static_cast<int>(alphabet.find(c))) & 0xFFFF;  // pending bits only
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out.push_back(static_cast<char>((value >> bits) & 0xFF));
      }
    }
    return out;
  }(config.updater.pubkey);
  ASSERT_EQ(decoded.size(), 114u);
  EXPECT_TRUE(std::regex_match(decoded, std::regex("untrusted comment: minisign public key: "
                                                   "[0-9A-F]{16}\n[A-Za-z0-9+/]{56}\n")));
}

TEST(BuiltInConfig, ShellUrlIsAnOriginWithoutTrailingSlash) {
  EXPECT_FALSE(shell_url().ends_with("/"));
  EXPECT_EQ(mini_player_url(), shell_url() + "/desktop/mini-player");
}

TEST(EmbeddedAssets, HoldExactlyTheTwoPagesAndTheIcon) {
  ASSERT_EQ(embedded::pages().size(), 2u);
  EXPECT_EQ(embedded::pages()[0].key, "/splash.html");
  EXPECT_EQ(embedded::pages()[1].key, "/index.html");
  EXPECT_EQ(default_window_icon().rgba.size(), 32u * 32u * 4u);
}

}  // namespace
}  // namespace nelv::core

#include <brotli/decode.h>

namespace nelv::core {
namespace {

std::string decompressed(const embedded::CompressedAsset& asset) {
  std::string out(asset.size, '\0');
  size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  return out;
}

TEST(EmbeddedAssets, PagesCarryNoPolicyAndTheSplashNoScript) {
  const std::string splash = decompressed(embedded::pages()[0]);
  const std::string index = decompressed(embedded::pages()[1]);
  for (const auto* page : {&splash, &index}) {
    EXPECT_TRUE(page->starts_with("<!doctype html>"));
    EXPECT_EQ(page->find("Content-Security-Policy"), std::string::npos);
    EXPECT_EQ(page->find("<script"), std::string::npos);
  }
  EXPECT_NE(splash.find("<title>NelvMusic</title>"), std::string::npos);
  EXPECT_NE(splash.find("src=\"data:image/png;base64,"), std::string::npos);
  EXPECT_NE(index.find("<title>NelvMusic Desktop</title>"), std::string::npos);
  EXPECT_EQ(index.find("<body"), std::string::npos);
}

}  // namespace
}  // namespace nelv::core
