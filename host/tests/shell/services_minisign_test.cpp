// Release signatures made by Debian's minisign tool at test time, checked by the updater's verifier.
#include "shell/minisign.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

std::string base64_file(const fs::path& path) { return run("base64 -w0 '" + path.string() + "'"); }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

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
    run("minisign -G -W -p '" + at(name + ".pub").string() + "' -s '" + at(name + ".key").string() + "' >/dev/null");
  }

  // Signs the package with a key; legacy signs the package itself ("Ed") instead of its hash ("ED").
  std::string sign(const std::string& key, const std::string& trusted, bool legacy = false) {
    const fs::path signature = at("inkwold.minisig");
    run("minisign -S -q " + std::string(legacy ? "-l " : "") + "-s '" + at(key + ".key").string() + "' -x '" +
        signature.string() + "' -t '" + trusted + "' -m '" + package().string() + "'");
    return read_text(signature);
  }

  shell::Result<std::string> verify(const std::string& signature_file, const std::string& package_text) {
    write_text(at("check.minisig"), signature_file);
    auto key = shell::parse_minisign_public_key(base64_file(at("release.pub")));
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
    EXPECT_EQ(shell::signed_version(comment.value()).value(), "0.3.0");
  }
}

TEST_F(MinisignTest, RefusesWhatWasNotSignedByTheConfiguredKey) {
  const std::string good = sign("release", "version:0.3.0");
  std::string altered_comment = good;
  altered_comment.replace(altered_comment.find("version:0.3.0"), 13, "version:9.9.9");
  const std::string altered_package = read_text(package()) + " ";

  EXPECT_FALSE(verify(good, altered_package).ok()) << "a changed package";
  EXPECT_FALSE(verify(altered_comment, read_text(package())).ok()) << "a changed trusted comment";
  auto stranger = verify(sign("stranger", "version:0.3.0"), read_text(package()));
  ASSERT_FALSE(stranger.ok());
  EXPECT_EQ(stranger.error(), "the release was signed with another key");
  EXPECT_FALSE(verify("not a signature", read_text(package())).ok());
}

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
  for (const Row& row : {Row{"0.2.10", "0.2.1", true}, Row{"0.3.0", "0.2.1", true}, Row{"1.0.0", "0.9.9", true},
                         Row{"0.2.1", "0.2.1", false}, Row{"0.2.0", "0.2.1", false}, Row{"0.1.9", "0.2.1", false},
                         Row{"0.3", "0.2.1", false}, Row{"0.3.0-beta", "0.2.1", false}, Row{" 0.3.0", "0.2.1", false},
                         Row{"", "0.2.1", false}}) {
    EXPECT_EQ(shell::is_newer_version(row.candidate, row.current), row.newer) << row.candidate << " vs " << row.current;
  }
  EXPECT_FALSE(shell::signed_version("timestamp:1700000000 file:inkwold").ok());
}

}  // namespace
