// The verdict of the integrity check over real files (intact, missing, changed, empty) with a
// scripted signature seam, the signature result mapping, and the command's answer form.
#include "health/local_health.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

#include <future>
#include <gtest/gtest.h>
#include <map>

using namespace zelvik;
using namespace zelvik::health;
using platform::SignatureState;

namespace {

using util::sha256_hex;

class ScriptedSignatures final : public platform::CodeSignature {
public:
  std::map<std::string, SignatureState> states;
  std::vector<std::string> asked;
  SignatureState state(const std::filesystem::path& p) override {
    asked.push_back(p.filename().string());
    auto it = states.find(p.filename().string());
    return it == states.end() ? SignatureState::Unsigned : it->second;
  }
};

// A shipped tree: the program, the core beside it, and the companion files in the resources.
struct Shipped {
  test::TempDir dir{"zelvik-health"};
  HealthInputs inputs;

  explicit Shipped(ShippedLayout layout) {
    std::filesystem::create_directories(dir / "res");
    inputs.layout = layout;
    inputs.resources = dir / "res";
    inputs.own_executable = dir / "zelvik-vpn.exe";
    inputs.core_executable = dir / "zelvik-core.exe";
    test::write_file(*inputs.own_executable, "program");
    // Companion files get their whole-file digests; the core is checked by whole file on the
    // Linux layout and by its image on the Windows one (a minimal image: header area only).
    test::write_file(*inputs.core_executable, core_bytes());
    inputs.digests.core = layout.core_digest == DigestKind::WholeFile
                              ? sha256_hex(core_bytes())
                              : image_digest_of_core();
    for (auto [name, field] : {std::pair{"geoip.dat", &fw::IntegrityDigests::geoip},
                               std::pair{"geosite.dat", &fw::IntegrityDigests::geosite},
                               std::pair{"wintun.dll", &fw::IntegrityDigests::wintun}}) {
      test::write_file(dir / "res" / name, std::string("content of ") + name);
      inputs.digests.*field = sha256_hex(std::string("content of ") + name);
    }
  }

  static std::string core_bytes() {
    std::string b(kImageHeaderSize, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[60] = 0x40;
    b.replace(0x40, 4, std::string("PE\0\0", 4));
    b[0x40 + 24] = 0x0B;
    b[0x40 + 25] = 0x02; // PE32+
    for (std::size_t i = 0x200; i < b.size(); ++i)
      b[i] = static_cast<char>(i);
    return b;
  }
  // 4096 bytes without the checksum (at 0x40 + 88) and the certificate entry (at 0x40 + 168).
  static std::string image_digest_of_core() {
    const std::string b = core_bytes();
    return sha256_hex(b.substr(0, 0x40 + 88) + b.substr(0x40 + 92, 168 - 92) +
                      b.substr(0x40 + 176));
  }
};

} // namespace

TEST(LocalHealth, VerdictTable) {
  const auto trusted = SignatureState::Trusted;
  struct Case {
    const char* name;
    std::function<void(Shipped&)> arrange;
    std::map<std::string, SignatureState> signatures;
    HealthVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"intact and trusted", [](Shipped&) {},
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::Verified},
      {"wintun.dll deleted", [](Shipped& s) { std::filesystem::remove(s.dir / "res" / "wintun.dll"); },
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::RepairNeeded},
      {"geoip.dat empty", [](Shipped& s) { test::write_file(s.dir / "res" / "geoip.dat", ""); },
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::RepairNeeded},
      {"geosite.dat changed",
       [](Shipped& s) { test::write_file(s.dir / "res" / "geosite.dat", "other"); }, {},
       HealthVerdict::RepairNeeded},
      {"core code changed",
       [](Shipped& s) {
         std::string b = Shipped::core_bytes();
         b[0x300] ^= 1;
         test::write_file(*s.inputs.core_executable, b);
       },
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::RepairNeeded},
      {"core missing", [](Shipped& s) { std::filesystem::remove(*s.inputs.core_executable); },
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::RepairNeeded},
      {"program unsigned, files intact", [](Shipped&) {}, {{"zelvik-core.exe", trusted}},
       HealthVerdict::Unavailable},
      {"core untrusted", [](Shipped&) {},
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", SignatureState::Untrusted}},
       HealthVerdict::Unavailable},
      {"own path unknown", [](Shipped& s) { s.inputs.own_executable.reset(); },
       {{"zelvik-core.exe", trusted}}, HealthVerdict::Unavailable},
      {"no resource folder", [](Shipped& s) { s.inputs.resources.reset(); },
       {{"zelvik-vpn.exe", trusted}, {"zelvik-core.exe", trusted}}, HealthVerdict::Unavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shipped shipped(windows_layout());
    c.arrange(shipped);
    ScriptedSignatures signatures;
    signatures.states = c.signatures;
    EXPECT_EQ(check_local_health(shipped.inputs, signatures), c.verdict);
  }
}

TEST(LocalHealth, TheCoreSignatureIsAskedOnlyForATrustedProgram) {
  Shipped shipped(windows_layout());
  ScriptedSignatures signatures;
  signatures.states = {{"zelvik-vpn.exe", SignatureState::Untrusted},
                       {"zelvik-core.exe", SignatureState::Trusted}};
  EXPECT_EQ(check_local_health(shipped.inputs, signatures), HealthVerdict::Unavailable);
  EXPECT_EQ(signatures.asked, std::vector<std::string>{"zelvik-vpn.exe"});
}

TEST(LocalHealth, LinuxLayoutChecksTheCoreWholeAndShipsNoDriver) {
  Shipped shipped(linux_layout());
  std::filesystem::remove(shipped.dir / "res" / "wintun.dll");
  const auto items = checked_items(shipped.inputs);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].kind, DigestKind::WholeFile);
  EXPECT_EQ(items[1].path.filename(), "geoip.dat");
  EXPECT_EQ(items[2].path.filename(), "geosite.dat");
  // Linux signs nothing: intact files reach no conclusion, a changed one still needs repair.
  auto none = platform::make_system_code_signature();
  EXPECT_EQ(none->state(*shipped.inputs.own_executable), SignatureState::Unsigned);
  EXPECT_EQ(check_local_health(shipped.inputs, *none), HealthVerdict::Unavailable);
  test::write_file(shipped.dir / "res" / "geoip.dat", "tampered");
  EXPECT_EQ(check_local_health(shipped.inputs, *none), HealthVerdict::RepairNeeded);
}

TEST(LocalHealth, TrustResultMapping) {
  const std::vector<std::pair<std::uint32_t, std::string_view>> table = {
      {0, "trusted"},        {0x800B0109, "untrusted"}, {0x800B010A, "untrusted"},
      {0x800B0100, "unsigned"}, {0x80096010, "invalid"},  {1, "invalid"}};
  for (auto [hr, text] : table)
    EXPECT_EQ(platform::to_text(platform::signature_state_for_trust_result(hr)), text) << hr;
}

TEST(LocalHealth, CommandAnswersTheVerdictText) {
  Shipped shipped(linux_layout());
  fw::Runtime runtime(1, 1);
  fw::AppPaths paths;
  paths.resources = shipped.dir / "res";
  paths.executable = shipped.dir / "zelvik-vpn";
  test::write_file(shipped.dir / "zelvik-core", Shipped::core_bytes());
  fw::AppConfig config;
  config.integrity = shipped.inputs.digests;
  config.integrity.core = sha256_hex(Shipped::core_bytes());
  fw::Application app(config, paths, runtime);
  fw::CommandTable table;
  register_health_commands(table);
  auto ask = [&] {
    std::promise<std::pair<bool, OJson>> p;
    fw::Call c;
    c.name = "local_health";
    c.args = Json::object();
    c.reply = std::make_shared<fw::ReplyChannel>([&p](bool ok, const OJson& v) {
      p.set_value({ok, v});
    });
    EXPECT_TRUE(table.dispatch(app, c));
    return p.get_future().get();
  };
  EXPECT_EQ(ask(), std::make_pair(true, OJson("unavailable")));
  std::filesystem::remove(shipped.dir / "zelvik-core");
  EXPECT_EQ(ask(), std::make_pair(true, OJson("repair_needed")));
  runtime.shutdown();
}
