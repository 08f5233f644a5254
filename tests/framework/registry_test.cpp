/*
 * Checks how the application keeps shared state objects by type: manage() registers one, state()
 * and try_state() look it up. A second registration of a type ends the process during assembly,
 * but is merely refused once mark_running() has been called.
 */
#include "framework/application.h"

#include <gtest/gtest.h>

using namespace zelvik;

namespace {
namespace records {
struct Alpha {
  int value = 0;
};
struct Beta {};
} // namespace records

struct RegistryTest : ::testing::Test {
  fw::Runtime runtime{1, 1};
  // Empty config and paths are enough, as these tests use nothing but the registry.
  fw::Application app{fw::AppConfig{}, fw::AppPaths{}, runtime};
};
} // namespace

TEST_F(RegistryTest, KeepsRegistrationOrderAndFindsByType) {
  EXPECT_TRUE(app.manage(std::make_shared<records::Beta>()));
  EXPECT_TRUE(app.manage(std::make_shared<records::Alpha>(records::Alpha{7})));
  EXPECT_EQ(app.managed_names(), (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(app.state<records::Alpha>().value, 7);
  // try_state() reports an unregistered type as null, where state() ends the process.
  EXPECT_EQ(app.try_state<int>(), nullptr);
}

TEST_F(RegistryTest, SecondRegistrationOnTheRunningAppKeepsTheFirst) {
  app.manage(std::make_shared<records::Alpha>(records::Alpha{1}));
  app.mark_running();
  EXPECT_FALSE(app.manage(std::make_shared<records::Alpha>(records::Alpha{2})));
  EXPECT_EQ(app.state<records::Alpha>().value, 1);
  EXPECT_EQ(app.managed_names().size(), 1u);
}

using RegistryDeathTest = RegistryTest;

TEST_F(RegistryDeathTest, SecondRegistrationDuringAssemblyIsFatal) {
  app.manage(std::make_shared<records::Alpha>());
  EXPECT_DEATH(app.manage(std::make_shared<records::Alpha>()), "Alpha");
}

TEST_F(RegistryDeathTest, MissingStateStopsWithTheTypeName) {
  // The expected text is a regular expression matched against the dying child's error output,
  // hence the escaped parentheses.
  EXPECT_DEATH(app.state<records::Beta>(), "state\\(\\) called before manage\\(\\) for Beta");
}
