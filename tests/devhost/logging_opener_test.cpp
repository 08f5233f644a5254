/*
 * Checks which links the opener accepts and the exact text it writes for each, by handing it a
 * temporary stream and reading that stream back.
 */
#include "devhost/logging_opener.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string opened(std::string_view url, bool* ok = nullptr) {
  std::FILE* f = std::tmpfile();
  zelvik::devhost::LoggingOpener opener(f);
  auto r = opener.open_url(url);
  if (ok)
    *ok = r.has_value();
  // The opener wrote through this same stream, so without the rewind fread would start after its
  // text and return nothing.
  std::rewind(f);
  std::string out(4096, '\0');
  out.resize(std::fread(out.data(), 1, out.size(), f));
  std::fclose(f);
  return out;
}

TEST(LoggingOpener, LogsLinksWithoutTheirQueryAndRefusesOtherSchemes) {
  bool ok = false;
  auto line = opened("tg://proxy?server=127.0.0.1&port=1443&secret=ee00112233", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(line, "zelvik-devhost: open tg://proxy\n");
  EXPECT_EQ(opened("https://example.invalid/page#frag"),
            "zelvik-devhost: open https://example.invalid/page\n");
  EXPECT_EQ(opened("file:///etc/passwd", &ok), "");
  EXPECT_FALSE(ok);
}

} // namespace
