// Release signatures in minisign's format, checked with libsodium (Ed25519) before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A public-key file (its comment line and its key line) given as one line of base64, as configured.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// Checks a signature file (its four lines, given as one line of base64) over the package: the key id must be
// the configured key's, the signature of the package ("Ed", or "ED" over its BLAKE2b-512 hash) must hold, and
// so must the signature of the trusted comment. Answers the trusted comment.
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view base64_signature_file,
                                    std::span<const std::uint8_t> package);

// The release version a trusted comment carries as a "version:x.y.z" token.
Result<std::string> signed_version(std::string_view trusted_comment);

// Whether candidate ("x.y.z") is newer than current; texts that are not three runs of digits are never newer.
bool is_newer_version(std::string_view candidate, std::string_view current);

}  // namespace shell
