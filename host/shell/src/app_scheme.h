// The app's own URI scheme: every page of the front end is served from the embedded files under it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/context.h"

namespace shell {

inline constexpr std::string_view app_scheme = "inkwold";
inline constexpr std::string_view app_origin = "inkwold://localhost";

// A page of the configuration ("index.html", "/splashscreen.html") as a URI of the app's origin.
std::string app_page_uri(std::string_view page);

// True for URIs of the app's origin (scheme and host), the only pages the IPC bridge answers.
bool is_app_uri(const char* uri);

// Registers the scheme on the context (secure, CORS-enabled) and serves the table's files under the policy.
// The table and the directives must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetTable& assets, const std::vector<CspDirective>& csp);

}  // namespace shell
