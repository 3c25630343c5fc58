// The content security policy an HTML page is served with, and the style nonce that goes with it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace shell {

inline constexpr std::string_view style_nonce_placeholder = "__IW_STYLE_NONCE__";

// The directives as configured, with script-src extended by the page's inline-script hashes and the
// module hashes, and style-src by the nonce.
std::string content_security_policy(std::span<const CspDirective> directives,
                                    std::span<const std::string_view> inline_script_hashes,
                                    std::span<const std::string_view> module_hashes, std::string_view style_nonce);

// Every occurrence of the placeholder replaced by the nonce.
std::string fill_style_nonce(std::string_view html, std::string_view nonce);

// 144 random bits in base64, fresh for each served page.
std::string new_style_nonce();

}  // namespace shell
