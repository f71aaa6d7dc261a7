// The running game takes the device's locale: under a comma locale its suffixed amounts
// carry a comma, while the program's own number form stays the "C" one.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/files.h"

namespace brickfield {
namespace {

using testing::TempDir;

// A comma locale generated for the test alone, and the process's locale put back after.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "localedef -i de_DE -f UTF-8 " +
                                (locales_.path() / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "localedef (Debian's locales) is needed";
    setenv("LOCPATH", locales_.path().c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
  }

  TempDir locales_{"locale"};
};

TEST_F(CommaLocale, TheGameWritesSuffixedAmountsWithTheDevicesDecimalSeparator) {
  const Culture device = TakeDeviceLocale();
  EXPECT_EQ(device.decimalSeparator, ',');
  // The program's own summaries and parsing keep the point.
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
  EXPECT_EQ(std::strtod("2.5", nullptr), 2.5);

  TempDir data("locale_game");
  RunOptions o;
  o.dataDir = data.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.culture = device;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  ASSERT_TRUE(game) << error;
  game->engine().log().SetCapture(true);
  game->Start();
  game->Frame();
  game->content().assets.money->SetCount(1234567);
  game->Frame();
  GameObject* label = game->engine().scene()->Find("MoneyText");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetComponent<Text>()->text, "1,235Million");

  game->content().assets.money->SetCount(1000);
  EXPECT_NE(game->Summarize().Line().find("money 1000"), std::string::npos);
}

}  // namespace
}  // namespace brickfield
