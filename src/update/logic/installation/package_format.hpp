#pragma once
// Recognising the kind of a downloaded package from its first bytes.

#include <optional>
#include <span>
#include <string_view>

#include "update/logic/bundle.hpp"

namespace nelv::update {

// An ar archive whose first member is "debian-binary".
bool is_deb_package(std::span<const unsigned char> bytes);

// An rpm lead: the magic and at least the lead's 96 bytes plus one.
bool is_rpm_package(std::span<const unsigned char> bytes);

// A gzip stream using deflate, as a compressed tar of an AppImage would be.
bool is_gzip_stream(std::span<const unsigned char> bytes);

// How a deb or an rpm package is handed to the system's package tool.
struct PackageTool {
  std::string_view tool;
  std::string_view option;
  std::string_view extension;
  bool (*accepts)(std::span<const unsigned char> bytes);
};

// None for the kinds that are installed by replacing the AppImage.
std::optional<PackageTool> package_tool(BundleKind kind);

}  // namespace nelv::update
