#include "fakes/fake_startup_os.h"
#include "lib/device_info.h"
#include "framework/commands.h"

#include <gtest/gtest.h>
#include <regex>

using namespace zelvik;
using namespace zelvik::lib;

TEST(DeviceModel, Table) {
  struct Case {
    std::string version, model;
  };
  const Case cases[] = {
      {"10.0.22000", "Windows 11"},
      {"10.0.21999", "Windows 10"},
      {"10.0.+22000", "Windows 11"},
      {"10.0.22631.1", "Windows 11"},
      {"10.0.0", "Windows 10"},
      {"10.0.4294967295", "Windows 11"},
      {"10.0.", "Windows PC"},
      {"10.0.-1", "Windows PC"},
      {"10.0.4294967296", "Windows PC"},
      {"10.0.22a", "Windows PC"},
      {"10.0.+", "Windows PC"},
      {"6.3.9600", "Windows PC"},
      {"Unknown", "Windows PC"},
      {"10.1.22000", "Windows PC"},
      {"10.0", "Windows PC"},
      {"010.0.22000", "Windows PC"},
      {"6.1.0-18-amd64", "Windows PC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model(c.version), c.model) << c.version;
}

TEST(DeviceHwid, KnownVectorsAndTrimming) {
  const std::string id = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
  const std::string expected = "0335a2e6aaa26bf698dde6fc3c2fb78a";
  const std::string variants[] = {
      id, id + " ", id + "\n", " \t" + id, id + "\xE3\x80\x80", "\xC2\xA0" + id + "\r\n"};
  for (const auto& v : variants)
    EXPECT_EQ(hwid(v), expected) << v;
  EXPECT_EQ(hwid(""), "7ece7ac6fa259f2735032370e531a0c3");
  EXPECT_EQ(hwid("host-a"), "1494b0e77839b62ff6b635a48c83daa3");
}

TEST(DeviceInfo, FallsBackToTheHostNameAndAnswersInKeyOrder) {
  struct Case {
    std::optional<std::string> id, host, version;
    std::string hwid, os_version, model;
  };
  const Case cases[] = {
      {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n", "host-a", "10.0.22631",
       "0335a2e6aaa26bf698dde6fc3c2fb78a", "10.0.22631", "Windows 11"},
      {std::nullopt, "host-a", std::nullopt, "1494b0e77839b62ff6b635a48c83daa3", "Unknown",
       "Windows PC"},
      {" \n", "host-b", "10.0.19045", "b64bc62d3d450a51aefd9c2d71d4e58e", "10.0.19045",
       "Windows 10"},
      {std::nullopt, std::nullopt, "6.1.0-18-amd64", "7ece7ac6fa259f2735032370e531a0c3",
       "6.1.0-18-amd64", "Windows PC"},
  };
  for (const auto& c : cases) {
    fakes::FakeDevice d;
    d.id = c.id;
    d.host = c.host;
    d.version = c.version;
    auto info = device_info(d);
    EXPECT_EQ(info.hwid, c.hwid);
    EXPECT_TRUE(std::regex_match(info.hwid, std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(to_json(info).dump(), R"({"hwid":")" + c.hwid + R"(","os":"Windows","osVersion":")" +
                                        c.os_version + R"(","model":")" + c.model +
                                        R"(","arch":"x86_64"})");
  }
}

TEST(DeviceInfo, CommandAnswersSynchronouslyFromTheGivenDevice) {
  auto device = std::make_shared<fakes::FakeDevice>();
  device->host = "host-a";
  device->version = "10.0.22000";
  fw::CommandTable table;
  register_device_commands(table, device);
  const auto* spec = table.find("device_info");
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->mode, fw::Mode::Sync);

  fw::Runtime runtime(1, 1);
  fw::Application app(fw::AppConfig{}, fw::AppPaths{}, runtime);
  std::optional<std::pair<bool, OJson>> answer;
  fw::Call call;
  call.name = "device_info";
  call.args = Json::object();
  call.reply =
      std::make_shared<fw::ReplyChannel>([&](bool ok, const OJson& v) { answer.emplace(ok, v); });
  ASSERT_TRUE(table.dispatch(app, call));
  ASSERT_TRUE(answer); // answered before dispatch returned
  EXPECT_TRUE(answer->first);
  EXPECT_EQ(answer->second["model"], "Windows 11");
  EXPECT_EQ(answer->second["hwid"], "1494b0e77839b62ff6b635a48c83daa3");
}
