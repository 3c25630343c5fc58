/*
 * Builds the Content-Security-Policy text for a page and the nonce that admits its styles. The
 * caller draws one nonce, then passes it both to the policy and to the HTML, where it replaces
 * each placeholder. The functions share no state, so keeping the two values equal is up to the
 * caller.
 */
#include "shell/csp.h"

#include <array>
#include <cstdint>
#include <random>

#include <sys/random.h>

namespace shell {

std::string content_security_policy(std::span<const CspDirective> directives,
                                    std::span<const std::string_view> inline_script_hashes,
                                    std::span<const std::string_view> module_hashes, std::string_view style_nonce) {
  std::string policy;
  for (const CspDirective& directive : directives) {
    if (!policy.empty()) policy += "; ";
    policy.append(directive.name).append(" ").append(directive.sources);
    // Hashes are appended as given, so they must already carry their single quotes. Without a
    // script-src directive in the configuration they appear nowhere.
    if (directive.name == "script-src") {
      for (auto hash : inline_script_hashes) policy.append(" ").append(hash);
      for (auto hash : module_hashes) policy.append(" ").append(hash);
    } else if (directive.name == "style-src") {
      policy.append(" 'nonce-").append(style_nonce).append("'");
    }
  }
  return policy;
}

std::string fill_style_nonce(std::string_view html, std::string_view nonce) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t at = 0;;) {
    const std::size_t found = html.find(style_nonce_placeholder, at);
    if (found == std::string_view::npos) {
      out.append(html.substr(at));
      return out;
    }
    out.append(html.substr(at, found - at)).append(nonce);
    // The search resumes behind the placeholder in the input, so inserted text is never scanned
    // again.
    at = found + style_nonce_placeholder.size();
  }
}

std::string new_style_nonce() {
  std::array<std::uint8_t, 18> bytes{};  // 144 bits: base64 without padding
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked for, so the loop continues from what is filled.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else {
      // getrandom cannot fail on a Linux we run on short of EINTR; keep the nonce unpredictable regardless.
      std::random_device device;
      for (; filled < bytes.size(); ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
    }
  }
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string nonce;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make four characters, so 18 bytes give 24. For example 77, 97, 110 split into
    // 19, 22, 5, 46, which is "TWFu".
    const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) nonce += alphabet[(group >> shift) & 0x3f];
  }
  return nonce;
}

}  // namespace shell
