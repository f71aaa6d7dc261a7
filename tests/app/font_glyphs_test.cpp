// The page draws with the font cut down to the characters listed in web/font-glyphs.txt:
// every text both modes put on screen must be made of those, and the full font must have
// each of them (a listed character the font lacks is dropped from the cut silently).

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

// Checks that no string reaches the screen with a character the font would fail to draw. The
// fixture reads the list and opens the font before each test. The two session tests then play a
// game through its screens, let a TextCollector gather the strings of the scene's Text objects
// between frames, and expect Missing to come back empty. Gathering is by sampling, so a string is
// checked only if a Take ran while some Text held it. New screens therefore need a step here that
// opens them.
std::set<char32_t> ReadGlyphList(const std::string& file) {
  std::ifstream in(file);
  std::set<char32_t> out;
  std::string line;
  // The end of a range carries no "U+" of its own: "U+0030-0039" is ten characters, while
  // "U+0030-U+0039" would match as two single ones.
  const std::regex token(R"(U\+([0-9A-Fa-f]{4,6})(?:-([0-9A-Fa-f]{4,6}))?)");
  while (std::getline(in, line)) {
    // With no '#' in the line, find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    for (std::sregex_iterator it(line.begin(), line.end(), token), end; it != end; ++it) {
      const char32_t first = static_cast<char32_t>(std::stoul((*it)[1].str(), nullptr, 16));
      const char32_t last =
          (*it)[2].matched ? static_cast<char32_t>(std::stoul((*it)[2].str(), nullptr, 16)) : first;
      for (char32_t c = first; c <= last; ++c) out.insert(c);
    }
  }
  return out;
}

// Code points of UTF-8 text; a broken sequence gives U+FFFD, which no list holds.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte fits no case and gives 0.
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // Only one byte is skipped after a bad lead or a cut-off end, so decoding picks up again at
    // the next valid character.
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. E2 9A 99
    // starts as 2, becomes 0x9A, then 0x2699.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    path = t->gameObject().name() + "/" + path;
  return path;
}

/// Every text of a scene, shown or not, by the object that holds it.
class TextCollector {
 public:
  void Take(Scene& scene) {
    // Keyed by the string, so a text repeated over many frames is kept once, with the path of its
    // latest holder. Strings since replaced on screen stay in the map.
    for (Text* t : scene.FindObjectsOfType<Text>(true)) texts_[t->text] = PathOf(t->gameObject());
  }
  const std::map<std::string, std::string>& texts() const { return texts_; }

 private:
  std::map<std::string, std::string> texts_;
};

class FontGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    listed_ = ReadGlyphList(BRICKFIELD_FONT_GLYPHS);
    // A file that can't be opened reads as an empty set and stops the test here. Printable ASCII
    // alone is 95 characters.
    ASSERT_GT(listed_.size(), 95u) << "no list in " << BRICKFIELD_FONT_GLYPHS;
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    font_ = TTF_OpenFont(BRICKFIELD_FONT, 16);
    ASSERT_NE(font_, nullptr) << TTF_GetError();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the font may still be null. The font has to be
    // closed before TTF_Quit.
    if (font_) TTF_CloseFont(font_);
    TTF_Quit();
  }

  /// Lines naming each text with a character the cut font would not draw.
  std::string Missing(const TextCollector& seen) {
    std::ostringstream out;
    for (const auto& [text, where] : seen.texts()) {
      std::set<char32_t> missing;
      for (char32_t c : CodePoints(text)) {
        // Line breaks and tabs steer the layout and need no glyph.
        if (c == '\n' || c == '\t' || c == '\r') continue;
        if (!listed_.count(c) || !TTF_GlyphIsProvided32(font_, c)) missing.insert(c);
      }
      if (missing.empty()) continue;
      out << "  " << where << " \"" << text << "\":";
      for (char32_t c : missing)
        out << " U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c) << std::dec;
      out << "\n";
    }
    return out.str();
  }

  std::set<char32_t> listed_;
  TTF_Font* font_ = nullptr;
};

TEST_F(FontGlyphs, TheListParsesRangesAndSingleCharacters) {
  EXPECT_TRUE(listed_.count(U'A'));
  EXPECT_TRUE(listed_.count(U'~'));
  EXPECT_TRUE(listed_.count(U'\u00d7'));
  // The gear of the settings button and the level mode's star.
  EXPECT_TRUE(listed_.count(U'\u2699'));
  EXPECT_TRUE(listed_.count(U'\u2605'));
  // A character outside the list shows that the parser doesn't simply accept everything.
  EXPECT_FALSE(listed_.count(U'\u4e00'));
}

TEST_F(FontGlyphs, EveryTextOfTheIdleGameIsInTheCutFont) {
  RunOptions o;
  testing::TempDir dir{"font-glyphs"};
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.seed = 5;
  o.idle.effects = true;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  ASSERT_TRUE(game) << error;
  game->engine().log().SetVerbose(false);
  game->Start();
  TextCollector seen;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) game->Frame();
    seen.Take(*game->engine().scene());
  };
  frames(10);
  // A run under way: balls of two tiers, a merge on offer, every tab and panel once.
  const IdleAssets& a = game->content().assets;
  a.money->SetCount(5e6f);
  a.crystalls->SetCount(500);
  Scene& scene = *game->engine().scene();
  auto press = [&](const std::string& name) {
    GameObject* b = scene.Find(name);
    auto* events = scene.FindObjectOfType<EventSystem>();
    // A name not found in the scene is passed over without a failure; the frames still run.
    if (b && events) events->Press(*b);
    frames(2);
  };
  for (int i = 0; i < 12; ++i) press(idle_names::TierAdd(1));
  press(idle_names::TierUnlock(2));
  for (const char* tab : idle_names::kTabButtons) press(tab);
  press(idle_names::kSettingsButton);
  for (RectTransform* rt : scene.FindObjectsOfType<RectTransform>(true)) {
    GameObject& panel = rt->gameObject();
    if (panel.activeSelf()) continue;
    // Opened one at a time for a frame, so that texts filled in on activation are gathered, then
    // hidden again before the next.
    panel.SetActive(true);
    frames(1);
    panel.SetActive(false);
  }
  game->Run(120);
  seen.Take(*game->engine().scene());
  // Missing is also empty when nothing was gathered, so a minimum count keeps the test from
  // passing on a blank scene.
  ASSERT_GT(seen.texts().size(), 40u);
  EXPECT_EQ(Missing(seen), "");
}

TEST_F(FontGlyphs, EveryTextOfTheLevelModeIsInTheCutFont) {
  namespace names = level_names;
  std::string error;
  auto session = LevelSession::Open(testing::HeadlessLevelOptions(true), &error);
  ASSERT_TRUE(session) << error;
  session->engine().log().SetVerbose(false);
  session->Start();
  TextCollector seen;
  Scene& scene = session->scene();
  auto until = [&](const std::string& state, double seconds) {
    const bool reached = testing::RunFramesUntil(
        *session,
        [&] {
          // Gathering inside the condition samples the scene at every check, which catches texts
          // that last only briefly during play.
          seen.Take(scene);
          return testing::LevelState(scene) == state;
        },
        seconds);
    seen.Take(scene);
    return reached;
  };
  ASSERT_TRUE(until(names::kMenuState, 2));
  testing::PressNamed(scene, names::kHangar);
  session->Frame();
  seen.Take(scene);
  testing::PressNamed(scene, names::kShipNext);
  session->Frame();
  seen.Take(scene);
  testing::PressNamed(scene, names::kHangarBack);
  ASSERT_TRUE(until(names::kPlayState, 15));
  ASSERT_TRUE(until(names::kResultState, 90));
  ASSERT_GT(seen.texts().size(), 20u);
  EXPECT_EQ(Missing(seen), "");
}

}  // namespace
}  // namespace brickfield
