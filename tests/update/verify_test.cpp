// The pure pieces of the updater: semantic versions, the feed document, the package URL rule and
// minisign verification against signatures made by Debian's minisign tool.
#include "support/minisign_signer.h"
#include "update/feed.h"
#include "update/minisign.h"
#include "update/semver.h"
#include "util/base64.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::update;

namespace {

// Checks the parts of the updater that need no server: version parsing and comparison, the feed
// parser, the package URL rule, signature verification and the Base64 codec beneath it. Signatures
// are made at run time by two signers with separate keys, so the verdict table can pair a package
// with the right key or a foreign one. Most tests set a few accepted inputs beside a list of near
// misses, each printed on failure.
const test::MinisignSigner& signer() {
  static const test::MinisignSigner s;
  return s;
}

// A second static object, distinct from the one in signer(), for the wrong-key case.
const test::MinisignSigner& other_signer() {
  static const test::MinisignSigner s;
  return s;
}

// The signature file text with its trusted comment line replaced (the global signature kept).
std::string with_comment(const std::string& sig_b64, const std::string& comment) {
  auto text = *util::decode_base64(sig_b64);
  // The 18 is the length of the searched text, line break included, so start is the first
  // character of the comment itself. The input must be a signature file that has this line.
  const auto start = text.find("\ntrusted comment: ") + 18;
  const auto end = text.find('\n', start);
  return util::encode_base64(text.substr(0, start) + comment + text.substr(end));
}

} // namespace

TEST(SemVer, ParsesAndComparesEveryPart) {
  EXPECT_TRUE(parse_semver("1.0.11"));
  EXPECT_TRUE(parse_semver("1.2.3-rc.1+build.5"));
  for (const char* bad : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "v1.0.0",
                          "1.0.0-a..b", "", "1.0.x"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
  // Dereferences both parses unchecked, so it must be given valid versions.
  auto differ = [](const char* a, const char* b) {
    return versions_differ(*parse_semver(a), *parse_semver(b));
  };
  EXPECT_TRUE(differ("1.0.10", "1.0.11")); // an older release is offered too
  // Build metadata counts as a difference here, though it has no weight in semantic version
  // precedence.
  EXPECT_TRUE(differ("1.0.11+b2", "1.0.11+b1"));
  EXPECT_TRUE(differ("1.0.11-rc.1", "1.0.11"));
  EXPECT_FALSE(differ("1.0.11", "1.0.11"));
}

TEST(Feed, OffersTheReleaseForThisPlatformWhenTheVersionDiffers) {
  const std::string feed = R"({"version":"1.0.10","notes":"fixes",
    "platforms":{"linux-x86_64":{"url":"https://h/p.tar.gz","signature":"c2ln"},
                 "windows-x86_64":{"url":"https://h/p.exe","signature":"d2lu"}}})";
  auto r = parse_feed(feed, "linux-x86_64", "1.0.11");
  ASSERT_TRUE(r && *r);
  // Compares the whole release: the feed's version, the running version, then URL, signature and
  // notes of the Linux entry, not the Windows one.
  EXPECT_EQ(**r, (Release{"1.0.10", "1.0.11", "https://h/p.tar.gz", "c2ln", "fixes"}));
  auto same = parse_feed(feed, "linux-x86_64", "1.0.10");
  ASSERT_TRUE(same);
  // Equal versions are a success with nothing to offer, unlike the broken feeds below, which are
  // errors.
  EXPECT_FALSE(*same);

  // The last entry has a URL but no signature, and must fail already at parsing.
  for (const char* bad : {"[]", "{", R"({"version":"1.0"})", R"({"version":"1.0.12"})",
                          R"({"version":"1.0.12","platforms":{}})",
                          R"({"version":"1.0.12","platforms":{"linux-x86_64":{"url":"https://h"}}})"})
    EXPECT_FALSE(parse_feed(bad, "linux-x86_64", "1.0.11")) << bad;
}

TEST(Feed, PackageUrlMustBeHttpsWithoutCredentials) {
  EXPECT_TRUE(package_url_allowed("https://releases.example/p.tar.gz"));
  EXPECT_TRUE(package_url_allowed("https://127.0.0.1:8443/p.tar.gz?x=1"));
  EXPECT_TRUE(package_url_allowed("HTTPS://@releases.example/p.tar.gz")); // an empty user is none
  for (const char* bad : {"http://h/p", "ftp://h/p", "https://user@h/p",
                          "https://user:pw@h/p", "https://:pw@h/p", "https://:@h/p", "not a url", "file:///p"})
    EXPECT_FALSE(package_url_allowed(bad)) << bad;
}

TEST(Minisign, ParsesTheToolsKeyFile) {
  const auto key = signer().pubkey_base64();
  // 152 characters, or 148 when the tool writes a key id with two or more leading zero digits
  // (it does not pad the id in the comment line).
  EXPECT_TRUE(key.size() == 152u || key.size() == 148u) << key.size();
  EXPECT_TRUE(parse_public_key(key));
  // The key line cut short by four characters. (Cutting the Base64 of the whole file may drop no
  // more than its final line break, which leaves a whole key.)
  const auto file = *util::decode_base64(key);
  // Removes the final line break and four characters, then puts the line break back. Four
  // characters are one whole Base64 group, so the line still decodes, but to 39 bytes instead of
  // 42, and the length has to give it away.
  EXPECT_FALSE(parse_public_key(util::encode_base64(file.substr(0, file.size() - 5) + "\n")));
  EXPECT_FALSE(parse_public_key("not base64!"));
}

TEST(Minisign, VerdictTable) {
  const std::string package(100000, 'z');
  const std::string comment = "version:1.0.12 file:zelvik-1.0.12.tar.gz";
  const auto prehashed = signer().sign(package, comment);
  const auto legacy = signer().sign(package, comment, true);
  std::string tampered = package;
  // Flips a single bit and keeps the length.
  tampered[4242] ^= 1;
  const auto key = signer().pubkey_base64();

  struct Case {
    const char* what;
    std::string data, signature, key, version;
    // Empty means that the signature must be accepted; otherwise the exact error is compared,
    // since a refusal for another reason would hide a skipped check.
    std::optional<VerifyError> error;
  };
  // Each refused case spoils one thing and keeps the rest valid. For the altered comment the
  // expected version is 1.0.13 as well, so the version check would agree and the global signature
  // must catch it. Two version tokens are refused even though the first one matches. Dropping the
  // first character of a signature leaves a length that is no multiple of four.
  const Case cases[] = {
      {"prehashed", package, prehashed, key, "1.0.12", std::nullopt},
      {"legacy", package, legacy, key, "1.0.12", std::nullopt},
      {"tampered package", tampered, prehashed, key, "1.0.12", VerifyError::BadSignature},
      {"tampered legacy package", tampered, legacy, key, "1.0.12", VerifyError::BadSignature},
      {"wrong key", package, prehashed, other_signer().pubkey_base64(), "1.0.12",
       VerifyError::KeyMismatch},
      {"tampered trusted comment", package, with_comment(prehashed, "version:1.0.13"), key,
       "1.0.13", VerifyError::BadTrustedComment},
      {"comment names another version", package, signer().sign(package, "version:1.0.9"), key,
       "1.0.12", VerifyError::VersionMismatch},
      {"comment names no version", package, signer().sign(package, "release 1.0.12"), key,
       "1.0.12", VerifyError::VersionMismatch},
      {"two version tokens", package, signer().sign(package, "version:1.0.12 version:1.0.9"), key,
       "1.0.12", VerifyError::VersionMismatch},
      {"malformed signature", package, "AAAA", key, "1.0.12", VerifyError::MalformedSignature},
      {"signature not base64", package, prehashed.substr(1), key, "1.0.12",
       VerifyError::MalformedSignature},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(c.data, c.signature, c.key, c.version);
    if (!c.error)
      EXPECT_TRUE(r) << c.what << ": " << describe(r.error());
    else
      EXPECT_EQ(r ? std::nullopt : std::optional(r.error()), c.error) << c.what;
  }
}

TEST(Minisign, SignedVersionToken) {
  EXPECT_EQ(signed_version("version:1.0.12"), "1.0.12");
  // Both a space and a tab end a token.
  EXPECT_EQ(signed_version("timestamp:1 version:1.0.12\tfile:x"), "1.0.12");
  // The prefix must stand at the start of a token; finding it inside a word is not enough.
  EXPECT_EQ(signed_version("myversion:1.0.12"), "");
  EXPECT_EQ(signed_version(""), "");
}

TEST(Base64, StrictRoundTrip) {
  // Lengths 0 to 6 go through all three padding forms twice over the non-empty inputs.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"})
    EXPECT_EQ(util::decode_base64(util::encode_base64(s)), s);
  EXPECT_EQ(util::encode_base64("foobar"), "Zm9vYmFy");
  // Besides bad lengths, spaces and misplaced padding, this refuses unused bits that are not zero.
  // One byte "f" encodes as "Zg=="; "Zh==" would decode to the same byte with a stray bit set, and
  // "Zm9=" stands in the same way beside "Zm8=".
  for (const char* bad : {"Zm9", "Zm9v YmFy", "Zm==Zm9v", "Zm9=", "Zh==", "Z===", "Zm9v\n"})
    EXPECT_FALSE(util::decode_base64(bad)) << bad;
}
