#include "import_windows/import_link.h"

#include <gtest/gtest.h>

using namespace zelvik;
using namespace zelvik::import_windows;

TEST(ImportLink, PrefixComesFromTheConfiguration) {
  fw::AppConfig c;
  c.deep_link_scheme = "rirezudiz";
  c.subscription_host = "sub.zelvik.invalid";
  EXPECT_EQ(import_link_prefix(c), "rirezudiz://add/https://sub.zelvik.invalid/");
  EXPECT_TRUE(is_import_link("rirezudiz://add/https://sub.zelvik.invalid/abc", c));
}

TEST(ImportLink, Table) {
  const std::string p = "rirezudiz://add/https://sub.zelvik.invalid/";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {p, false},
      {p + "abc", true},
      {p + "api/sub/abc/json", true},
      {p + "api/sub/abc", true},
      {p + "abc/json", true},
      {p + "aB9-_", true},
      {p + "api/sub/", false},
      {p + "/json", false},
      {p + "api/sub//json", false},
      {p + "a.b", false},
      {p + "a/b", false},
      {p + "abc/json/", false},
      {p + "abc?x=1", false},
      {p + std::string(4096 - p.size(), 'a'), true},
      {p + std::string(4097 - p.size(), 'a'), false},
      {"rirezudiz://add/http://sub.zelvik.invalid/abc", false},
      {"rirezudiz://add/https://sub.zelvik.invalie/abc", false},
      {"RIREZUDIZ://add/https://sub.zelvik.invalid/abc", false},
      {"rirezudiz://add/https://sub.zelvik.invalid.evil/abc", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_import_link(c.text, p), c.accepted) << c.text.substr(0, 80);
}
