/*
 * Checks the Content-Security-Policy text the shell builds for a page and the nonce that admits
 * its inline styles. Directives are joined with "; ", script-src is extended with hashes and
 * style-src with the nonce. Other tests fill the nonce into HTML placeholders and check the form
 * and freshness of generated nonces.
 */
#include "shell/csp.h"

#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_context.h"
#include "build_settings.h"

namespace {

using namespace std::string_view_literals;
using ::testing::ElementsAre;

// When no separator is left, find returns npos and min turns it into the end of the text, so the
// last piece is kept and the next start lies past the end. An empty policy gives one empty piece.
std::vector<std::string> directives_of(const std::string& policy) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= policy.size()) {
    const std::size_t end = std::min(policy.find("; ", at), policy.size());
    out.push_back(policy.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

TEST(ContentSecurityPolicy, HasTheSixConfiguredDirectivesWithTheBuildSettings) {
  using namespace inkwold::build_settings;
  const auto context = inkwold::build_app_context();
  // With no hashes given, script-src must come out just as configured, while style-src still gains
  // its nonce.
  const std::string policy = shell::content_security_policy(context.config.csp, {}, {}, "N0nce");
  EXPECT_THAT(
      directives_of(policy),
      ElementsAre(
          "default-src 'self'",
          joined({"connect-src 'self' ipc: http://ipc.localhost", static_host_pattern, web_origin, auth_endpoints}),
          "font-src 'self' data:", joined({"img-src 'self' data: blob:", static_host_pattern, web_origin}),
          "script-src 'self' 'wasm-unsafe-eval'", "style-src 'self' 'unsafe-inline' 'nonce-N0nce'"));
}

// Both hash lists go to script-src alone, after its configured sources, and keep their order.
TEST(ContentSecurityPolicy, ExtendsScriptSrcWithThePageHashesThenTheModuleHashes) {
  const std::vector<shell::CspDirective> directives = {
      {"default-src", "'self'"}, {"script-src", "'self'"}, {"style-src", "'self'"}};
  const std::string_view page[] = {"'sha256-page1'", "'sha256-page2'"};
  const std::string_view modules[] = {"'sha256-mod1'", "'sha256-mod2'", "'sha256-mod3'"};
  EXPECT_EQ(shell::content_security_policy(directives, page, modules, "abc"),
            "default-src 'self'; "
            "script-src 'self' 'sha256-page1' 'sha256-page2' 'sha256-mod1' 'sha256-mod2' 'sha256-mod3'; "
            "style-src 'self' 'nonce-abc'");
}

struct NonceCase {
  std::string_view html;
  std::string_view filled;
};
// GoogleTest finds this overload by name and uses it to print the parameter.
void PrintTo(const NonceCase& c, std::ostream* out) { *out << '"' << c.html << '"'; }

class StyleNonce : public ::testing::TestWithParam<NonceCase> {};

TEST_P(StyleNonce, ReplacesEveryPlaceholder) {
  // The nonce holds "+" and "/", which base64 can produce, so they must be inserted without
  // escaping.
  EXPECT_EQ(shell::fill_style_nonce(GetParam().html, "Xy+/9"), GetParam().filled);
}

// Two placeholders that touch are both filled, while the one lacking its final underscore stays as
// it is.
INSTANTIATE_TEST_SUITE_P(
    Pages, StyleNonce,
    ::testing::Values(NonceCase{R"(<style nonce="__IW_STYLE_NONCE__">a{}</style>)",
                                R"(<style nonce="Xy+/9">a{}</style>)"},
                      NonceCase{R"(<style nonce="__IW_STYLE_NONCE__"></style><style nonce="__IW_STYLE_NONCE__">)",
                                R"(<style nonce="Xy+/9"></style><style nonce="Xy+/9">)"},
                      NonceCase{"__IW_STYLE_NONCE____IW_STYLE_NONCE__", "Xy+/9Xy+/9"},
                      NonceCase{"<p>no placeholder</p>", "<p>no placeholder</p>"},
                      NonceCase{"__IW_STYLE_NONCE_", "__IW_STYLE_NONCE_"}, NonceCase{"", ""}));

// 144 bits are 18 bytes, which base64 turns into 18 / 3 * 4 = 24 characters without padding; that
// is why "=" is not in the accepted alphabet.
TEST(StyleNonce, IsFreshBase64Of144Bits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string nonce = shell::new_style_nonce();
    EXPECT_EQ(nonce.size(), 24u);
    EXPECT_EQ(nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string::npos);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
