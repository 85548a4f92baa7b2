/*
 * Answers web view requests on the application's scheme from an AssetTable. The request path is
 * resolved to a key, the page is decompressed into memory, and a stream over those bytes becomes
 * the response. A failure in either of the first two steps finishes the request with an error
 * instead.
 */
#include "platform/asset_scheme.hpp"

#include <string>

#include "platform/application.hpp"
#include "platform/gobject_ptr.hpp"

namespace nelv::platform {
namespace {

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& table = *static_cast<const AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto key = resolve_asset_key(table, path ? path : "");
  if (!key) return fail(request, G_IO_ERROR_NOT_FOUND, "asset not found");
  auto page = table.get(*key);
  if (!page) return fail(request, G_IO_ERROR_FAILED, page.error());

  // The size is read before the move empties the page. The string goes to the heap because the
  // stream may be read after this function returns; it is deleted with the last reference to the
  // bytes.
  const auto size = static_cast<gint64>(page->size());
  auto* bytes = new std::string(std::move(*page));
  const GBytesPtr body(g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      bytes));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  // The pages are served exactly as stored: no content-security policy or
  // other header is added.
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& table) {
  // No destroy callback is given, so the table stays the caller's.
  webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), serve,
                                         const_cast<AssetTable*>(&table), nullptr);
}

}  // namespace nelv::platform
