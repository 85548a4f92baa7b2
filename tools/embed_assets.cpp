// Build-time generator: turns the frontend pages into Brotli-compressed byte
// arrays, and raw resources such as the window icon and the scripts the shell
// puts into pages into plain ones, inside a C++ source file, so the shell
// shows its splash and drives its pages without touching the disk or the
// network.
#include <brotli/encode.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<unsigned char> brotli(const std::vector<unsigned char>& input) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(input.size()));
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             input.size(), input.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string byte_array(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ostringstream out;
  out << "alignas(16) const unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out << "\n  ";
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
  return out.str();
}

// Octal escapes, which never run into the next character as hex ones can.
std::string string_literal(const std::string& name, const std::vector<unsigned char>& bytes) {
  std::ostringstream out;
  out << "const char " << name << "[] =";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out << (i ? "\"\n  \"" : "\n  \"");
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", bytes[i]);
    out << escape;
  }
  out << (bytes.empty() ? " \"\";\n" : "\";\n");
  return out.str();
}

std::pair<std::string, std::string> split_pair(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) throw std::runtime_error("expected NAME=PATH, got " + arg);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

bool is_word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$'; }

// Puts each value in place of its word where the word stands alone, so a
// script names a build-time value with an identifier and stays valid
// JavaScript as written. A word may stand once in a text: a second one, in a
// comment say, would be replaced as well and could break the script.
std::vector<unsigned char> replace_words(const std::string& path,
                                         const std::map<std::string, std::string>& values) {
  const auto text = read_file(path);
  std::set<std::string> replaced;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out += static_cast<char>(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string word(text.begin() + static_cast<std::ptrdiff_t>(i),
                           text.begin() + static_cast<std::ptrdiff_t>(end));
    const auto found = values.find(word);
    if (found != values.end() && !replaced.insert(word).second)
      throw std::runtime_error(word + " stands more than once in " + path);
    out += found == values.end() ? word : found->second;
    i = end;
  }
  return {out.begin(), out.end()};
}

std::string trimmed(const std::vector<unsigned char>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 2)
    throw std::runtime_error(
        "usage: embed_assets OUT --header PATH --namespace NAME [--page KEY=PATH |"
        " --raw NAME=PATH | --replace WORD=PATH | --text NAME=PATH]...");
  std::string header;
  std::string name_space;
  std::map<std::string, std::string> replacements;
  std::ostringstream body;
  std::ostringstream table;
  int index = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string kind = argv[i];
    if (kind == "--header") {
      header = argv[i + 1];
      continue;
    }
    if (kind == "--namespace") {
      name_space = argv[i + 1];
      continue;
    }
    const auto [name, path] = split_pair(argv[i + 1]);
    if (kind == "--page") {
      const auto raw = read_file(path);
      const std::string array = "page_" + std::to_string(index++);
      body << byte_array(array, brotli(raw));
      table << "  {\"" << name << "\", {" << array << ", sizeof " << array << "}, " << raw.size()
            << "},\n";
    } else if (kind == "--raw") {
      const auto raw = read_file(path);
      body << byte_array("raw_" + name, raw);
      body << "}  // namespace\nconst std::span<const unsigned char> " << name << "{raw_" << name
           << ", sizeof raw_" << name << "};\nnamespace {\n";
    } else if (kind == "--replace") {
      replacements[name] = trimmed(read_file(path));
    } else if (kind == "--text") {
      // A string literal ends in a NUL, so the text's data() is a C string too.
      body << string_literal("text_" + name, replace_words(path, replacements));
      body << "}  // namespace\nconst std::string_view " << name << "{text_" << name
           << ", sizeof text_" << name << " - 1};\nnamespace {\n";
    } else {
      throw std::runtime_error("unknown option " + kind);
    }
  }
  if (header.empty() || name_space.empty())
    throw std::runtime_error("--header and --namespace name where the output belongs");
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated by embed_assets; do not edit.\n#include \"" << header << "\"\n\nnamespace "
      << name_space << " {\nnamespace {\n"
      << body.str() << "}  // namespace\n";
  if (index > 0)
    out << "\nconst std::vector<CompressedAsset>& pages() {\n"
        << "  static const std::vector<CompressedAsset> table = {\n"
        << table.str() << "  };\n  return table;\n}\n";
  out << "\n}  // namespace " << name_space << "\n";
  return out ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "embed_assets: %s\n", e.what());
  return 1;
}
