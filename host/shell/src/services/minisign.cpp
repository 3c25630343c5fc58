/*
 * Checks a package against a minisign signature with libsodium and reads the release version from
 * the signed comment. The key from parse_minisign_public_key goes into verify_minisign, whose
 * returned comment feeds signed_version, whose result is_newer_version can compare. signed_version
 * verifies nothing itself, so it needs a comment that verify_minisign has returned. Both files
 * arrive base64-encoded as a whole, and their lines hold base64 of their own, so decoding happens
 * twice.
 */
#include "shell/minisign.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include <sodium.h>

namespace shell {

namespace {

constexpr std::string_view trusted_prefix = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Repeated calls are fine: sodium_init reports an earlier initialisation with a positive value,
  // and only a negative one is a failure.
  if (sodium_init() < 0) return std::nullopt;
  // Four characters carry three bytes, and the extra 3 cover the part lost in the division. A key
  // line of 56 characters gets 45 bytes of room and decodes to 42.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, the decoder may stop early and still succeed. Comparing it
  // with the end of the text refuses trailing characters, line ends included.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The lines of a decoded file, without their line ends.
std::vector<std::string> lines_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines(1);
  for (std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.emplace_back();
    } else if (byte != '\r') {
      lines.back() += static_cast<char>(byte);
    }
  }
  // A closing line end leaves one empty last line, dropped here so that the line counts below
  // hold: "a\nb\n" gives two lines. Empty input gives none.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Accepts exactly three dotted numbers. "1.2", "v1.2.3" and "1.2.3-beta" are refused, and so is a
// number too large for unsigned.
std::optional<std::array<unsigned, 3>> parse_version(std::string_view text) {
  std::array<unsigned, 3> parts{};
  const char* at = text.data();
  const char* end = at + text.size();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    if (at == end || *at < '0' || *at > '9') return std::nullopt;
    auto [next, error] = std::from_chars(at, end, parts[i]);
    if (error != std::errc()) return std::nullopt;
    at = next;
  }
  if (at != end) return std::nullopt;
  return parts;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto file = from_base64(base64_file);
  if (!file) return Error{"the updater's public key is not base64"};
  const auto lines = lines_of(*file);
  // The first line is a free comment and is not examined; the second holds the key.
  if (lines.size() != 2) return Error{"the updater's public key is not a minisign public-key file"};
  auto key_line = from_base64(lines[1]);
  // The 42 bytes are a 2-byte algorithm mark, an 8-byte key id and the 32-byte Ed25519 key.
  if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
    return Error{"the updater's public key is not an Ed25519 minisign key"};
  }
  MinisignPublicKey key;
  std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
  std::copy_n(key_line->begin() + 10, 32, key.key.begin());
  return key;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64_signature_file,
                                    std::span<const std::uint8_t> package) {
  auto file = from_base64(base64_signature_file);
  if (!file) return Error{"the release signature is not base64"};
  const auto lines = lines_of(*file);
  // The four lines are a free comment, the package signature, the trusted comment and the
  // signature over that comment.
  if (lines.size() != 4 || !lines[2].starts_with(trusted_prefix)) {
    return Error{"the release signature is not a minisign signature file"};
  }
  auto signature_line = from_base64(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74. This check must precede the
  // pointer arithmetic below.
  if (!signature_line || signature_line->size() != 74) return Error{"the release signature is malformed"};
  const std::uint8_t* algorithm = signature_line->data();
  const std::uint8_t* key_id = algorithm + 2;
  const std::uint8_t* signature = key_id + 8;
  // "ED" signs the 64-byte BLAKE2b hash of the package, "Ed" the package bytes themselves.
  const bool prehashed = algorithm[0] == 'E' && algorithm[1] == 'D';
  if (!prehashed && !(algorithm[0] == 'E' && algorithm[1] == 'd')) {
    return Error{"the release signature uses an unknown algorithm"};
  }
  // The id only tells keys apart and gives a clearer error; the proof is the signature check that
  // follows.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), key_id)) {
    return Error{"the release was signed with another key"};
  }

  bool valid = false;
  if (prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), package.data(), package.size(), nullptr, 0);
    valid = crypto_sign_verify_detached(signature, hash.data(), hash.size(), key.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature, package.data(), package.size(), key.key.data()) == 0;
  }
  if (!valid) return Error{"the release signature does not match the package"};

  // The trusted comment is signed together with the package's signature, so it cannot be swapped.
  const std::string comment = lines[2].substr(trusted_prefix.size());
  auto global_signature = from_base64(lines[3]);
  if (!global_signature || global_signature->size() != crypto_sign_BYTES) {
    return Error{"the release signature's trusted comment is not signed"};
  }
  // The signed bytes are the bare 64-byte signature followed by the comment text, without the
  // algorithm, key id or "trusted comment: " prefix. A different order or an added byte would make
  // a genuine comment fail.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return Error{"the release signature's trusted comment has been altered"};
  }
  return comment;
}

Result<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view prefix = "version:";
  std::size_t at = 0;
  // Takes the first token with the prefix: "timestamp:1 version:1.4.0" gives "1.4.0". Repeated
  // blanks yield empty tokens that match nothing. The version's form is not checked here.
  while (at < trusted_comment.size()) {
    std::size_t end = trusted_comment.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = trusted_comment.size();
    const std::string_view token = trusted_comment.substr(at, end - at);
    if (token.starts_with(prefix)) return std::string(token.substr(prefix.size()));
    at = end + 1;
  }
  return Error{"the release signature does not name a version"};
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto next = parse_version(candidate);
  const auto running = parse_version(current);
  // The arrays compare number by number, so 1.10.0 is newer than 1.9.9. Equal versions, or one
  // that cannot be parsed, give false.
  return next && running && *next > *running;
}

}  // namespace shell
