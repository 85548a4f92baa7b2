#include "platform/logic/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/logic/ascii_text.hpp"
#include "platform/logic/curl_library.hpp"

namespace nelv::platform {
namespace {

constexpr long kMaxRedirects = 10;
// Fewer, larger chunks: a package of a few hundred MiB arrives in a fraction
// of a second on a fast link, and every chunk costs a callback.
constexpr long kReceiveBufferSize = CURL_MAX_READ_SIZE;
// A transfer has no overall time limit (a large package on a slow link takes
// what it takes), but a server that stops sending must not hold a check or a
// download, and its worker thread, forever.
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;

constexpr std::array<std::pair<long, std::string_view>, 62> kReasons{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

struct Transfer {
  const CurlLibrary* library = nullptr;
  CURL* curl = nullptr;
  const BodyChunkHandler* on_chunk = nullptr;
  // Set once the header block of the final response has ended.
  std::optional<HttpResponseHead> head;
  bool block_has_location = false;
  bool stopped = false;
  std::optional<std::string> handler_failure;
};

HttpResponseHead read_head(const CurlLibrary& library, CURL* curl) {
  HttpResponseHead head;
  library.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
  curl_off_t length = -1;
  if (library.easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    head.content_length = static_cast<std::uint64_t>(length);
  }
  return head;
}

// Header lines arrive for every response of the transfer: informational ones
// and redirects come before the final one, which alone is reported.
std::size_t on_header_line(char* data, std::size_t, std::size_t length, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer->block_has_location = false;
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer->block_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    transfer->library->easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    const bool followed = status >= 300 && status <= 399 && transfer->block_has_location;
    if (status >= 200 && !followed) transfer->head = read_head(*transfer->library, transfer->curl);
  }
  return length;
}

std::size_t on_body_bytes(char* data, std::size_t, std::size_t length, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  if (length == 0) return 0;
  // Exceptions must not cross the C library; a handler that cannot keep the
  // bytes (out of memory) fails the transfer instead.
  try {
    if (!transfer->head) transfer->head = read_head(*transfer->library, transfer->curl);
    const std::span<const unsigned char> chunk(reinterpret_cast<const unsigned char*>(data),
                                               length);
    if ((*transfer->on_chunk)(*transfer->head, chunk)) return length;
    transfer->stopped = true;
  } catch (const std::exception& error) {
    transfer->handler_failure = error.what();
  }
  return 0;  // anything but `length` ends the transfer
}

// libcurl opens each connection's socket here, with the address it is about
// to connect to: a peer the request does not allow gets no socket, and the
// transfer fails as a connection that could not be made.
curl_socket_t open_checked_socket(void* user, curlsocktype, curl_sockaddr* address) {
  const auto& allow_peer = *static_cast<const PeerCheck*>(user);
  if (!allow_peer(address->addr, address->addrlen)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::unexpected<HttpFailure> setup_failure(const CurlLibrary& library, CURLcode code) {
  return std::unexpected(HttpFailure{HttpFailure::Stage::setup, library.easy_strerror(code)});
}

}  // namespace

HttpHeaders with_default_accept(HttpHeaders headers, std::string_view accept) {
  const bool has_accept = std::ranges::any_of(headers, [](const auto& header) {
    return std::ranges::equal(header.first, std::string_view("accept"), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == b;
    });
  });
  if (!has_accept) headers.emplace_back("Accept", accept);
  return headers;
}

TlsTrustStore tls_trust_store(const char* ssl_cert_file, const char* ssl_cert_dir) {
  return {ssl_cert_file ? ssl_cert_file : "/etc/ssl/certs/ca-certificates.crt",
          ssl_cert_dir ? ssl_cert_dir : "/etc/ssl/certs"};
}

std::string_view http_reason_phrase(long status) {
  const auto* it =
      std::ranges::lower_bound(kReasons, status, {}, &std::pair<long, std::string_view>::first);
  return it != kReasons.end() && it->first == status ? it->second : std::string_view{};
}

TlsTrustStore trust_store_from_environment() {
  return tls_trust_store(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"));
}

std::expected<HttpResponseHead, HttpFailure> http_get(const HttpRequest& request,
                                                      const BodyChunkHandler& on_chunk) {
  const auto loaded = curl_library();
  if (!loaded) return std::unexpected(HttpFailure{HttpFailure::Stage::setup, loaded.error()});
  const CurlLibrary& library = **loaded;
  const CurlEasy curl(library.easy_init());
  if (!curl) return setup_failure(library, CURLE_FAILED_INIT);

  CurlList headers;
  for (const auto& [name, value] : request.headers) {
    std::string line = name;
    line.append(": ").append(value);
    curl_slist* extended = library.slist_append(headers.get(), line.c_str());
    if (!extended) return setup_failure(library, CURLE_OUT_OF_MEMORY);
    static_cast<void>(headers.release());
    headers.reset(extended);
  }

  Transfer transfer{.library = &library, .curl = curl.get(), .on_chunk = &on_chunk};
  char error_text[CURL_ERROR_SIZE] = "";
  CURL* handle = curl.get();
  // Certificate and host-name verification stay on; a stalled transfer ends
  // (see above), and the environment's proxy settings apply as libcurl reads
  // them. Only http and https are spoken, so a manifest cannot make the client
  // read local files or speak other protocols, and a redirect leads to https
  // only: an https endpoint cannot hand the check over to a plain-text answer.
  const CURLcode setup[] = {
      library.easy_setopt(handle, CURLOPT_URL, request.url.c_str()),
      library.easy_setopt(handle, CURLOPT_HTTPGET, 1L),
      library.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
      library.easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str()),
      library.easy_setopt(handle, CURLOPT_CAINFO, request.trust_store.bundle_file.c_str()),
      library.easy_setopt(handle, CURLOPT_CAPATH, request.trust_store.directory.c_str()),
      library.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
      library.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
      library.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.protocols.c_str()),
      library.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
      library.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L),
      library.easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                          static_cast<long>(request.time_limit.count())),
      library.easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects),
      library.easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      library.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds),
      library.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond),
      library.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds),
      // Worker threads must not be interrupted by alarm signals.
      library.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
      library.easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferSize),
      library.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text),
      library.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header_line),
      library.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
      library.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body_bytes),
      library.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
  };
  for (CURLcode code : setup) {
    if (code != CURLE_OK) return setup_failure(library, code);
  }
  if (request.allow_peer) {
    const CURLcode checked[] = {
        library.easy_setopt(handle, CURLOPT_NOPROXY, "*"),
        library.easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket),
        library.easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &request.allow_peer),
    };
    for (CURLcode code : checked) {
      if (code != CURLE_OK) return setup_failure(library, code);
    }
  }

  const CURLcode result = library.easy_perform(handle);
  if (transfer.handler_failure) {
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::body, *transfer.handler_failure, transfer.head});
  }
  if (result == CURLE_OK || transfer.stopped) {
    return transfer.head ? *transfer.head : read_head(library, handle);
  }
  const auto stage = transfer.head ? HttpFailure::Stage::body : HttpFailure::Stage::request;
  return std::unexpected(HttpFailure{
      stage, *error_text ? std::string(error_text) : library.easy_strerror(result), transfer.head});
}

}  // namespace nelv::platform
