/*
 * Serves the front end's embedded files to WebKit under the app's own scheme. register_app_scheme
 * hooks serve into a web context together with a SchemeSource; from then on each request goes from
 * its decoded path through find_asset and decompress_asset to a response. HTML takes a longer way:
 * it gets a new style nonce, written both into the page and into the policy header sent with it.
 * Other types are sent as they are, without a policy. A missing index page or a failed
 * decompression ends the request with an error.
 */
#include "app_scheme.h"

#include <memory>

#include "gobject_ptr.h"
#include "shell/assets.h"
#include "shell/csp.h"

namespace shell {

namespace {

struct SchemeSource {
  // Both members are references, so what they refer to is read anew on every request and never
  // copied here.
  const AssetTable& assets;
  const std::vector<CspDirective>& csp;
};

// Request paths arrive percent-encoded; one that does not decode is looked up as it came.
std::string request_path(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  // A URI without a path asks for the root, "/", which find_asset resolves to the index page.
  if (!raw || !*raw) return "/";
  // "/my%20page.html" becomes "/my page.html"; an invalid escape makes GLib return null.
  GCharPtr decoded(g_uri_unescape_string(raw, nullptr));
  return decoded ? std::string(decoded.get()) : std::string(raw);
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Sends the body with its Content-Type in the HTTP headers as well: without it fetch() sees no type and
// WebAssembly streaming compilation refuses the response. The body is sent decompressed, as WebKit does
// not decode Content-Encoding on a custom scheme.
void finish_with_body(WebKitURISchemeRequest* request, std::string body, std::string_view mime,
                      const std::string* policy) {
  // The bytes object owns the body from here on and frees it when WebKit is done with it.
  auto* owned = std::make_unique<std::string>(std::move(body)).release();
  // The data pointer is taken after the move to the heap, since a short string keeps its
  // characters inside the object itself. The free function gets the string object, not its
  // characters.
  BytesPtr bytes = BytesPtr::adopt(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));

  // A string_view need not end in a null byte, which the C calls below rely on.
  const std::string mime_text(mime);
  MessageHeadersPtr headers = MessageHeadersPtr::adopt(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_replace(headers.get(), "Content-Type", mime_text.c_str());
  if (policy) soup_message_headers_replace(headers.get(), "Content-Security-Policy", policy->c_str());

  GObjectPtr<WebKitURISchemeResponse> response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), mime_text.c_str());
  // The response takes over the headers reference, so it is released here; unreffing it as well
  // would free the headers too early.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const SchemeSource*>(data);
  const Asset* asset = find_asset(source.assets, request_path(request));
  // find_asset falls back to the index page for unknown paths, so null means that even the index
  // is absent.
  if (!asset) {
    finish_with_error(request, "the front end has no index page");
    return;
  }
  auto body = decompress_asset(*asset);
  if (!body) {
    finish_with_error(request, body.error());
    return;
  }
  // The comparison is exact: a type written with a charset parameter would be sent without policy
  // or nonce.
  if (asset->mime != "text/html") {
    finish_with_body(request, std::move(body).value(), asset->mime, nullptr);
    return;
  }
  // The header and the body must carry the same nonce, or the page's nonced styles are refused.
  const std::string nonce = new_style_nonce();
  const std::string policy =
      content_security_policy(source.csp, asset->inline_script_hashes, source.assets.module_hashes, nonce);
  finish_with_body(request, fill_style_nonce(body.value(), nonce), asset->mime, &policy);
}

}  // namespace

std::string app_page_uri(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  return std::string(app_origin) + "/" + std::string(page);
}

bool is_app_uri(const char* uri) {
  if (!uri) return false;
  // Parsing first means the whole host is compared, so one that merely begins with "localhost"
  // does not match.
  UriPtr parsed = UriPtr::adopt(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed.get());
  const char* host = g_uri_get_host(parsed.get());
  return scheme && host && app_scheme == scheme && std::string_view(host) == "localhost";
}

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets, const std::vector<CspDirective>& csp) {
  const std::string scheme(app_scheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The context owns the SchemeSource and frees it through the destroy callback.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve,
                                         std::make_unique<SchemeSource>(SchemeSource{assets, csp}).release(),
                                         [](gpointer p) { delete static_cast<SchemeSource*>(p); });
}

}  // namespace shell
