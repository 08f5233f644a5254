// The digests of shipped files: the image digest of synthetic PE32 and PE32+ files (checksum and
// attached certificate table left out, zero padding to 8), the header checks that make a file
// unreadable, and the whole-file limits.
#include "health/file_digest.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelvik;
using namespace zelvik::health;

namespace {

// Where the builder puts the PE signature. The header offsets below are counted from here, and the
// reference digest uses the same value.
constexpr std::uint32_t kSig = 0x80;

// Little-endian, as PE headers are: 0x1234 is stored as 34 12 00 00. The bytes must already exist,
// since the string is not grown.
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Builds the smallest file these tests need: the header fields they rely on, patterned bytes after
// them and, if `cert` is set, a certificate table at the end.
struct Pe {
  bool plus = false;
  std::size_t code = 5000; // bytes after the 4096-byte header area
  std::string cert;        // attached certificate table (padded to 8 by the builder)
  std::uint32_t checksum = 0x1234;

  // Offset of the directory entry for the certificate table, a 32-bit file offset followed by a
  // 32-bit size. PE32+ has a longer optional header, which puts the entry 16 bytes further on.
  std::uint32_t entry() const { return kSig + (plus ? 168 : 152); }

  std::string bytes() const {
    std::string b(kImageHeaderSize + code, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 60, kSig);
    b.replace(kSig, 4, std::string("PE\0\0", 4));
    put16(b, kSig + 24, plus ? 0x20B : 0x10B);
    put32(b, kSig + 88, checksum);
    // The pattern starts past the entry in both formats (168 + 8 = 176, below 200), so an unsigned
    // file keeps a zero entry. Varied bytes make a skipped or shifted range change the digest.
    for (std::size_t i = kSig + 200; i < b.size(); ++i)
      b[i] = static_cast<char>(i * 31 + 7);
    if (!cert.empty()) {
      // With 5001 code bytes the file has 9097 bytes and is filled up to 9104, where the table
      // starts.
      while (b.size() % 8)
        b.push_back('\0'); // the table starts on a multiple of 8
      std::string table = cert;
      while (table.size() % 8)
        table.push_back('\0');
      put32(b, entry(), static_cast<std::uint32_t>(b.size()));
      put32(b, entry() + 4, static_cast<std::uint32_t>(table.size()));
      b += table;
    }
    return b;
  }
};

using util::sha256_hex;

// The image digest written out plainly from its definition, as the oracle.
std::string reference_image_digest(const std::string& file, std::uint32_t entry) {
  std::uint32_t o = 0;
  for (int i = 0; i < 4; ++i)
    o |= std::uint32_t(static_cast<unsigned char>(file[entry + i])) << (8 * i);
  // A zero offset means that there is no table, so the hashed part runs to the end of the file;
  // otherwise it stops where the table starts.
  const std::size_t end = o ? o : file.size();
  std::string hashed = file.substr(0, kSig + 88) + file.substr(kSig + 92, entry - kSig - 92) +
                       file.substr(entry + 8, end - entry - 8);
  // The padding follows the file offset, not the length of the hashed text, which is 12 bytes
  // shorter. An end of 9097 gets (8 - 1) % 8 = 7 zeros; the outer % 8 keeps an end already on 8
  // from getting eight more.
  hashed.append((8 - end % 8) % 8, '\0');
  return sha256_hex(hashed);
}

class FileDigest : public ::testing::Test {
protected:
  // Writes the content to the same file each time, so a test's checks differ only in the bytes and
  // the digest passed in.
  FileState check(const std::string& content, const std::string& expected,
                  DigestKind kind = DigestKind::Image) {
    test::write_file(dir / "f", content);
    return file_digest_state(dir / "f", expected, kind);
  }
  test::TempDir dir{"zelvik-digest"};
};

} // namespace

TEST_F(FileDigest, ImageDigestLeavesOutChecksumAndCertificateAndPadsToEight) {
  for (bool plus : {false, true}) {
    SCOPED_TRACE(plus ? "PE32+" : "PE32");
    Pe unsigned_pe{.plus = plus, .code = 5001, .cert = {}}; // 9097 bytes: three zero bytes of padding
    const std::string base = unsigned_pe.bytes();
    const std::string digest = reference_image_digest(base, unsigned_pe.entry());
    EXPECT_EQ(check(base, digest), FileState::Ok);

    Pe other_checksum = unsigned_pe;
    other_checksum.checksum = 0xdeadbeef;
    EXPECT_EQ(check(other_checksum.bytes(), digest), FileState::Ok);

    // Signed and re-signed with a longer table: the code is what counts.
    Pe signed_pe{.plus = plus, .code = 5001, .cert = std::string(40, 'A')};
    Pe resigned = signed_pe;
    // The longer table changes the size in the directory entry as well as the bytes at the end.
    // Both are left out, so the digest of the first signed file must still hold.
    resigned.cert = std::string(300, 'B');
    const std::string signed_digest =
        reference_image_digest(signed_pe.bytes(), signed_pe.entry());
    EXPECT_EQ(check(signed_pe.bytes(), signed_digest), FileState::Ok);
    EXPECT_EQ(check(resigned.bytes(), signed_digest), FileState::Ok);

    std::string changed = resigned.bytes();
    changed[kImageHeaderSize + 10] ^= 1;
    EXPECT_EQ(check(changed, signed_digest), FileState::Changed);
    std::string header_changed = base;
    // This byte lies in the header area, beyond the two fields left out, which shows that the rest
    // of the header is covered.
    header_changed[kSig + 300] ^= 1;
    EXPECT_EQ(check(header_changed, digest), FileState::Changed);
  }
}

TEST_F(FileDigest, PaddingIsPartOfTheImageDigest) {
  // Without padding a file one zero byte longer would hash alike; with it the two differ only
  // when the zero byte crosses a multiple of 8.
  Pe a{.plus = false, .code = 5001, .cert = {}};
  const std::string bytes = a.bytes();
  const std::string digest = reference_image_digest(bytes, a.entry());
  EXPECT_EQ(check(bytes + std::string(1, '\0'), digest), FileState::Ok); // 9098 rounds to 9104 too
  // 9105 bytes round up to 9112, so eight more zero bytes are hashed than for the original.
  EXPECT_EQ(check(bytes + std::string(8, '\0'), digest), FileState::Changed);
}

TEST_F(FileDigest, HeadersThisCheckRefusesAreUnreadable) {
  struct Case {
    const char* name;
    std::function<void(std::string&, const Pe&)> spoil;
  };
  // Writes the offset `o` and size `m` of a certificate table into the entry; no table is added,
  // so the claim is about bytes already there.
  const auto entry_of = [](std::string& b, const Pe& pe, std::uint32_t o, std::uint32_t m) {
    put32(b, pe.entry(), o);
    put32(b, pe.entry() + 4, m);
  };
  const std::vector<Case> cases = {
      {"no MZ", [](std::string& b, const Pe&) { b[0] = 'X'; }},
      {"e_lfanew 3501", [](std::string& b, const Pe&) { put32(b, 60, 3501); }},
      {"bad PE signature", [](std::string& b, const Pe&) { b[kSig + 2] = 1; }},
      {"magic 0x10C", [](std::string& b, const Pe&) { put16(b, kSig + 24, 0x10C); }},
      {"cert inside the header",
       [&](std::string& b, const Pe& pe) { entry_of(b, pe, 4088, std::uint32_t(b.size() - 4088)); }},
      {"cert shorter than 8",
       [&](std::string& b, const Pe& pe) { entry_of(b, pe, std::uint32_t(b.size() - 4), 4); }},
      {"cert not ending the file",
       [&](std::string& b, const Pe& pe) { entry_of(b, pe, std::uint32_t(b.size() - 16), 8); }},
      {"cert not on 8",
       [&](std::string& b, const Pe& pe) { entry_of(b, pe, std::uint32_t(b.size() - 13), 13); }},
      // o + m equals the size only when the 32-bit sum wraps.
      {"cert sum wraps in 32 bits", [&](std::string& b, const Pe& pe) {
         // The file has 4096 + 6000 = 10096 bytes. 0xFFFFF000 + 10096 + 0x1000 is 2^32 + 10096,
         // which 32-bit arithmetic would cut to the file's size and accept.
         entry_of(b, pe, 0xFFFFF000u, static_cast<std::uint32_t>(b.size() + 0x1000));
       }},
      {"shorter than the header", [](std::string& b, const Pe&) { b.resize(4000); }},
  };
  for (bool plus : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (plus ? " PE32+" : " PE32"));
      Pe pe{.plus = plus, .code = 6000, .cert = {}};
      std::string b = pe.bytes();
      c.spoil(b, pe);
      // The result must be Unreadable, not Changed: a refused header is reported as such, whatever
      // digest was expected.
      EXPECT_EQ(check(b, std::string(64, '0')), FileState::Unreadable);
    }
}

TEST_F(FileDigest, WholeFileLimitsAndMissingFiles) {
  EXPECT_EQ(check("rules", sha256_hex("rules"), DigestKind::WholeFile), FileState::Ok);
  EXPECT_EQ(check("rulez", sha256_hex("rules"), DigestKind::WholeFile), FileState::Changed);
  // The digest given is the right one for empty content, yet an empty file is refused before that
  // could count.
  EXPECT_EQ(check("", sha256_hex(""), DigestKind::WholeFile), FileState::Unreadable);
  EXPECT_EQ(file_digest_state(dir / "absent", sha256_hex(""), DigestKind::WholeFile),
            FileState::Missing);
  test::write_file(dir / "plain", "x");
  // Here a parent of the path is a plain file, so the system reports "not a directory" rather than
  // "no such file". Both count as Missing.
  EXPECT_EQ(file_digest_state(dir / "plain" / "below", sha256_hex(""), DigestKind::WholeFile),
            FileState::Missing);

  // Over 256 MiB, as a sparse file.
  const auto big = dir / "big";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Extends the file to one byte past the limit without writing any data, so it takes up almost no
  // disk space.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxCheckedSize + 1)), 0);
  ::close(fd);
  EXPECT_EQ(file_digest_state(big, std::string(64, '0'), DigestKind::WholeFile),
            FileState::Unreadable);
  EXPECT_EQ(file_digest_state(dir.path(), std::string(64, '0'), DigestKind::WholeFile),
            FileState::Unreadable); // a folder
}

TEST_F(FileDigest, AFileWithoutReadPermissionIsUnreadable) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  test::write_file(dir / "locked", "rules");
  ::chmod((dir / "locked").c_str(), 0);
  // The digest matches the content, so only the failed open can decide the result. The file
  // exists, hence Unreadable and not Missing.
  EXPECT_EQ(file_digest_state(dir / "locked", sha256_hex("rules"), DigestKind::WholeFile),
            FileState::Unreadable);
}
