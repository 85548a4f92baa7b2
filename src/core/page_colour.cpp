/*
 * Turns CSS colour text into 8-bit RGB and finds the background colour in a page's first style
 * element. The page search cuts out the style sheet, walks its rules until a selector list names
 * the root, and hands the declared value to the colour parser. That parser lowercases the text
 * once, then goes by its shape: digits after '#', or a function name with arguments in brackets. A
 * step that fails gives an empty optional, and no state is kept between calls.
 */
#include "core/page_colour.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace nelv::core {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f";

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Folds ASCII letters only, whatever the locale, and keeps the length. page_background_colour
// depends on that: offsets found in the folded copy must fit the original text.
std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return result;
}

// Clamping comes before the cast, so that 300 / 255 or an OKLCH colour outside sRGB ends at 0 or
// 255 instead of wrapping. A unit of 0.5 gives 127.5, which rounds to 128.
std::uint8_t channel_from_unit(double unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

std::optional<platform::Rgb> parse_hex(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  const std::size_t width = digits.size() / 3;
  for (std::size_t index = 0; index < 3; ++index) {
    unsigned value = 0;
    const char* begin = digits.data() + index * width;
    const auto [end, error] = std::from_chars(begin, begin + width, value, 16);
    // from_chars stops without an error at the first character that is no hex digit, so "1g" would
    // pass as 1 without the check on `end`.
    if (error != std::errc() || end != begin + width) return std::nullopt;
    // A single digit stands for itself written twice, and 17 is 0x11: "a" is 10, and 10 * 17 = 170
    // = 0xaa.
    channels[index] = static_cast<std::uint8_t>(width == 1 ? value * 17 : value);
  }
  return platform::Rgb{channels[0], channels[1], channels[2]};
}

// A number with an optional unit, which is returned alongside.
struct Component {
  double value = 0;
  std::string unit;
};

// The space-, comma- or slash-separated components of a functional colour.
std::optional<std::vector<Component>> components(std::string_view arguments) {
  std::vector<Component> parts;
  std::size_t position = 0;
  while (position < arguments.size()) {
    const char c = arguments[position];
    // Separators may come in any number and mix: "1, 2 / 3" and "1 2 3" give the same three parts.
    if (kSpace.find(c) != std::string_view::npos || c == ',' || c == '/') {
      ++position;
      continue;
    }
    Component part;
    const char* begin = arguments.data() + position;
    const auto [end, error] =
        std::from_chars(begin, arguments.data() + arguments.size(), part.value);
    // from_chars also accepts "inf" and "nan", which must not reach the rounding in
    // channel_from_unit.
    if (error != std::errc() || !std::isfinite(part.value)) return std::nullopt;
    position = static_cast<std::size_t>(end - arguments.data());
    // The unit must touch its number: "120deg" gives 120 and "deg", while "120 deg" fails because
    // "deg" is then read as a number.
    while (position < arguments.size() &&
           (std::isalpha(static_cast<unsigned char>(arguments[position])) ||
            arguments[position] == '%'))
      part.unit += arguments[position++];
    parts.push_back(std::move(part));
  }
  return parts;
}

// Negative values, which colours outside sRGB produce, take the straight branch; pow with a
// fractional exponent would make them NaN.
double to_srgb_transfer(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// OKLCH to sRGB through OKLab and linear sRGB (Björn Ottosson's matrices).
platform::Rgb from_oklch(double lightness, double chroma, double hue_degrees) {
  const double hue = hue_degrees * std::numbers::pi / 180.0;
  const double a = chroma * std::cos(hue);
  const double b = chroma * std::sin(hue);
  // Cubing undoes the cube root built into OKLab. Each row of the second matrix sums to 1, so
  // lightness 1 with chroma 0 makes l, m and s all 1 and the result white.
  const double l = std::pow(lightness + 0.3963377774 * a + 0.2158037573 * b, 3);
  const double m = std::pow(lightness - 0.1055613458 * a - 0.0638541728 * b, 3);
  const double s = std::pow(lightness - 0.0894841775 * a - 1.2914855480 * b, 3);
  const double red = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const double green = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const double blue = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  return {channel_from_unit(to_srgb_transfer(red)), channel_from_unit(to_srgb_transfer(green)),
          channel_from_unit(to_srgb_transfer(blue))};
}

std::optional<platform::Rgb> parse_function(std::string_view name, std::string_view arguments) {
  const auto parts = components(arguments);
  // A fourth component is the alpha, which an opaque window cannot show.
  if (!parts || parts->size() < 3 || parts->size() > 4) return std::nullopt;
  const auto& p = *parts;
  if (name == "rgb" || name == "rgba") {
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t index = 0; index < 3; ++index) {
      // Each channel goes by its own unit, so the two forms may mix: 50% and 127.5 both give 128.
      if (p[index].unit == "%")
        channels[index] = channel_from_unit(p[index].value / 100);
      else if (p[index].unit.empty())
        channels[index] = channel_from_unit(p[index].value / 255);
      else
        return std::nullopt;
    }
    return platform::Rgb{channels[0], channels[1], channels[2]};
  }
  if (name == "oklch") {
    double lightness = p[0].value;
    if (p[0].unit == "%")
      lightness /= 100;
    else if (!p[0].unit.empty())
      return std::nullopt;
    double chroma = p[1].value;
    if (p[1].unit == "%")
      chroma = chroma / 100 * 0.4;  // 100% is 0.4
    else if (!p[1].unit.empty())
      return std::nullopt;
    if (!p[2].unit.empty() && p[2].unit != "deg") return std::nullopt;
    return from_oklch(lightness, chroma, p[2].value);
  }
  return std::nullopt;
}

// The value of `property` in a declaration block, if declared.
std::optional<std::string_view> declaration(std::string_view block, std::string_view property) {
  std::size_t start = 0;
  while (start < block.size()) {
    // The last declaration may lack its ';'. The search then gives npos, which min turns into the
    // end of the block, and `start` moves past it and ends the loop.
    const std::size_t end = std::min(block.find(';', start), block.size());
    const std::string_view item = block.substr(start, end - start);
    start = end + 1;
    const auto colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    // `property` must be given in lowercase. The result is a view into `block` with its case
    // unchanged.
    if (lower(trim(item.substr(0, colon))) == property) return trim(item.substr(colon + 1));
  }
  return std::nullopt;
}

// A selector must match as a whole: "html, body" names the root, "body.dark" and "body p" do not.
bool names_root(std::string_view selectors) {
  std::size_t start = 0;
  while (start <= selectors.size()) {
    const std::size_t end = std::min(selectors.find(',', start), selectors.size());
    const std::string selector = lower(trim(selectors.substr(start, end - start)));
    if (selector == "html" || selector == "body" || selector == ":root") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<platform::Rgb> parse_css_colour(std::string_view value) {
  const std::string text = lower(trim(value));
  if (text.starts_with('#')) return parse_hex(std::string_view(text).substr(1));
  const auto open = text.find('(');
  if (open == std::string::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view whole(text);
  // The length leaves out both brackets: in "rgb(1,2,3)" `open` is 3 and the size 10, so 5
  // characters remain, "1,2,3".
  return parse_function(trim(whole.substr(0, open)),
                        whole.substr(open + 1, whole.size() - open - 2));
}

std::optional<platform::Rgb> page_background_colour(std::string_view html) {
  const std::string folded = lower(html);
  const auto style_open = folded.find("<style");
  if (style_open == std::string::npos) return std::nullopt;
  const auto sheet_start = folded.find('>', style_open);
  const auto sheet_end = folded.find("</style", style_open);
  // The end lies before the start when the opening tag has no '>' ahead of "</style"; the length
  // computed below would then wrap around.
  if (sheet_start == std::string::npos || sheet_end == std::string::npos || sheet_end < sheet_start)
    return std::nullopt;
  const std::string_view sheet = html.substr(sheet_start + 1, sheet_end - sheet_start - 1);
  std::size_t position = 0;
  while (true) {
    const auto open = sheet.find('{', position);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = sheet.find('}', open);
    if (close == std::string_view::npos) return std::nullopt;
    // The text between the previous '}' and this '{' is the rule's selector list.
    if (names_root(sheet.substr(position, open - position))) {
      const std::string_view block = sheet.substr(open + 1, close - open - 1);
      // `background-color` is preferred to `background` wherever the two stand in the block. This
      // rule settles the answer even when it yields nothing; later rules are not tried.
      auto value = declaration(block, "background-color");
      if (!value) value = declaration(block, "background");
      return value ? parse_css_colour(*value) : std::nullopt;
    }
    position = close + 1;
  }
}

}  // namespace nelv::core
