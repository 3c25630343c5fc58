// Release signatures made by Debian's minisign tool at test time, checked by the updater's verifier; the release
// feed and the checked installation over an executable.
#include "shell/minisign.h"
#include "shell/updater.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Returns the command's standard output. A non-zero exit status fails the test but does not stop
// it, so the caller still gets whatever was printed.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

// Without -w0 the tool would wrap its output into lines; the key and signature are wanted as one
// unbroken string.
std::string base64_file(const fs::path& path) { return run("base64 -w0 '" + path.string() + "'"); }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next command reads it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Makes two key pairs for each test: "release" is the one verify() trusts, and "stranger" is just
// as valid but not configured.
class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_key("release");
    make_key("stranger");
    write_text(package(), std::string(5000, 'x') + "inkwold 0.3.0");
  }

  fs::path at(const std::string& name) const { return dir_.path() / name; }
  fs::path package() const { return at("inkwold"); }

  void make_key(const std::string& name) {
    // -W makes a key without a password, so the tool does not stop to ask for one.
    run("minisign -G -W -p '" + at(name + ".pub").string() + "' -s '" + at(name + ".key").string() + "' >/dev/null");
  }

  // Signs the package with a key; legacy signs the package itself ("Ed") instead of its hash ("ED").
  std::string sign(const std::string& key, const std::string& trusted, bool legacy = false) {
    // Each signing overwrites this one file. The text is returned at once, so a signature a test
    // already holds is not changed by a later call.
    const fs::path signature = at("inkwold.minisig");
    run("minisign -S -q " + std::string(legacy ? "-l " : "") + "-s '" + at(key + ".key").string() + "' -x '" +
        signature.string() + "' -t '" + trusted + "' -m '" + package().string() + "'");
    return read_text(signature);
  }

  // Takes the texts rather than paths, so a test can alter the signature or the package without
  // signing again. The signature goes through a file because base64_file() encodes files.
  shell::Result<std::string> verify(const std::string& signature_file, const std::string& package_text) {
    write_text(at("check.minisig"), signature_file);
    auto key = shell::parse_minisign_public_key(base64_file(at("release.pub")));
    // ASSERT cannot be used here, as it returns without a value and this function must return one.
    EXPECT_TRUE(key.ok()) << key.error();
    return shell::verify_minisign(key.value(), base64_file(at("check.minisig")), bytes_of(package_text));
  }

  TempDir dir_;
};

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesAndAnswersTheTrustedComment) {
  for (bool legacy : {false, true}) {
    auto comment = verify(sign("release", "version:0.3.0 file:inkwold", legacy), read_text(package()));
    ASSERT_TRUE(comment.ok()) << comment.error();
    EXPECT_EQ(comment.value(), "version:0.3.0 file:inkwold");
    // The version is picked out of a comment that also holds a file field, so the other fields do
    // not disturb it.
    EXPECT_EQ(shell::signed_version(comment.value()).value(), "0.3.0");
  }
}

TEST_F(MinisignTest, RefusesWhatWasNotSignedByTheConfiguredKey) {
  const std::string good = sign("release", "version:0.3.0");
  std::string altered_comment = good;
  // "version:0.3.0" is 13 characters, and so is its replacement; the file keeps its layout and
  // only the signed comment differs.
  altered_comment.replace(altered_comment.find("version:0.3.0"), 13, "version:9.9.9");
  const std::string altered_package = read_text(package()) + " ";

  EXPECT_FALSE(verify(good, altered_package).ok()) << "a changed package";
  EXPECT_FALSE(verify(altered_comment, read_text(package())).ok()) << "a changed trusted comment";
  // This signature is correct for the package, but made with the other key. The exact message
  // shows that the key mismatch is reported as such and not as a damaged file.
  auto stranger = verify(sign("stranger", "version:0.3.0"), read_text(package()));
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), "the release was signed with another key");
  EXPECT_FALSE(verify("not a signature", read_text(package())).ok());
}

// Covers empty input, proper base64 whose content is no key, and text that is not base64.
TEST(MinisignPublicKey, RefusesWhatIsNotAKeyFile) {
  EXPECT_FALSE(shell::parse_minisign_public_key("").ok());
  EXPECT_FALSE(shell::parse_minisign_public_key("bm90IGEga2V5").ok());  // "not a key"
  EXPECT_FALSE(shell::parse_minisign_public_key("%%%").ok());
}

TEST(ReleaseVersion, OnlyANewerVersionIsInstalled) {
  struct Row {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // Parts compare as numbers, so 0.2.10 is newer than 0.2.1 because 10 is greater than 1. The last
  // four rows are not three plain numbers, and they count as not newer even where they begin with
  // a higher version, as "0.3.0-beta" does.
  for (const Row& row : {Row{"0.2.10", "0.2.1", true}, Row{"0.3.0", "0.2.1", true}, Row{"1.0.0", "0.9.9", true},
                         Row{"0.2.1", "0.2.1", false}, Row{"0.2.0", "0.2.1", false}, Row{"0.1.9", "0.2.1", false},
                         Row{"0.3", "0.2.1", false}, Row{"0.3.0-beta", "0.2.1", false}, Row{" 0.3.0", "0.2.1", false},
                         Row{"", "0.2.1", false}}) {
    EXPECT_EQ(shell::is_newer_version(row.candidate, row.current), row.newer) << row.candidate << " vs " << row.current;
  }
  EXPECT_FALSE(shell::signed_version("timestamp:1700000000 file:inkwold").ok());
}

// Installing over a stand-in executable: only a package signed by the configured key for a newer version
// replaces it, and every refusal leaves it as it was.
TEST_F(MinisignTest, InstallsOnlyANewerSignedRelease) {
  const fs::path executable = at("installed");
  // The signature is made over the untouched package file, while package_text is what gets
  // installed; passing a different text therefore plays a package changed after signing. The
  // version taken as running is 0.2.1.
  const auto install = [&](const std::string& trusted, const std::string& announced, const std::string& package_text) {
    // Written afresh for every attempt, so an earlier row cannot hide a change made by a later
    // one.
    write_text(executable, "the running program");
    fs::permissions(executable, fs::perms::owner_all);
    write_text(at("check.minisig"), sign("release", trusted));
    const shell::ReleaseUpdate update{.version = announced, .signature = base64_file(at("check.minisig"))};
    return shell::install_release(bytes_of(package_text), update, base64_file(at("release.pub")), "0.2.1", executable);
  };
  const std::string package_text = read_text(package());

  struct Row {
    const char* what;
    std::string trusted;
    std::string announced;
    std::string package;
  };
  // Each row breaks one condition. In the fourth, both 0.3.0 and 0.4.0 are newer than 0.2.1, so
  // only their disagreement can cause the refusal; in the last, the package is properly signed but
  // the signed comment names no version.
  for (const Row& row : {Row{"an older signed release", "version:0.2.0", "0.2.0", package_text},
                         Row{"the running release", "version:0.2.1", "0.2.1", package_text},
                         Row{"a package changed after signing", "version:0.3.0", "0.3.0", package_text + "!"},
                         Row{"a signature for another version than announced", "version:0.3.0", "0.4.0", package_text},
                         Row{"a trusted comment without a version", "file:inkwold", "0.3.0", package_text}}) {
    EXPECT_FALSE(install(row.trusted, row.announced, row.package).ok()) << row.what;
    EXPECT_EQ(read_text(executable), "the running program") << row.what;
  }

  auto installed = install("version:0.3.0 file:inkwold", "0.3.0", package_text);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_text(executable), package_text);
  // The replacement must stay executable, or the program could not be started again after the
  // update.
  EXPECT_NE(fs::status(executable).permissions() & fs::perms::owner_exec, fs::perms::none);
}

// The parser is given no key, so it only carries the signature along; checking it is left to the
// installation step.
TEST(ReleaseFeed, AnswersANewerReleaseForThisPlatform) {
  const std::string feed = R"({"version": "0.3.0", "notes": "Faster saves", "pub_date": "2026-12-01T12:00:00Z",
    "platforms": {"linux-x86_64": {"url": "https://example.org/inkwold", "signature": "c2ln"}}})";
  auto update = shell::parse_release_feed(feed, "0.2.1");
  ASSERT_TRUE(update.ok() && update.value().has_value());
  EXPECT_EQ(update.value()->version, "0.3.0");
  EXPECT_EQ(update.value()->notes, "Faster saves");
  EXPECT_EQ(update.value()->url, "https://example.org/inkwold");

  // Having nothing to install is a success without a value. Errors are kept for a feed that cannot
  // be used, as in the last two checks.
  auto same = shell::parse_release_feed(feed, "0.3.0");
  EXPECT_TRUE(same.ok() && !same.value().has_value()) << "not newer";
  // The empty entry for the other platform does no harm, since it is not the one looked up.
  auto elsewhere = shell::parse_release_feed(R"({"version": "0.3.0", "platforms": {"darwin-aarch64": {}}})", "0.2.1");
  EXPECT_TRUE(elsewhere.ok() && !elsewhere.value().has_value()) << "no package for this platform";
  EXPECT_FALSE(shell::parse_release_feed(R"({"version": "0.3.0", "platforms": {"linux-x86_64":
    {"url": "http://example.org/inkwold", "signature": "c2ln"}}})",
                                         "0.2.1")
                   .ok())
      << "plain http";
  EXPECT_FALSE(shell::parse_release_feed("<html>", "0.2.1").ok());
}

}  // namespace
