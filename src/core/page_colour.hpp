#pragma once
// The background colour a page sets for itself, read from its own style sheet,
// so that a window can wear it before the page has painted.

#include <optional>
#include <string_view>

#include "platform/logic/colour.hpp"

namespace nelv::core {

// A CSS colour value: #rgb, #rrggbb, rgb(...) or oklch(...), the forms our
// pages use. Anything else (a name, a gradient, a variable) gives nothing.
std::optional<platform::Rgb> parse_css_colour(std::string_view value);

// The background of the page's root: the `background-color` or `background`
// declaration of the first rule in its <style> whose selectors name `html` or
// `body`. Nothing when there is none or its value is not a plain colour.
std::optional<platform::Rgb> page_background_colour(std::string_view html);

}  // namespace nelv::core
