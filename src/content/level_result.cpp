// The result screen: the win panel with its star rows, the lose panel, and the buttons after
// the animation.
#include <string>

#include "content/level_builders.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace brickfield::level_build {

namespace names = level_names;

// k.result and k.flow must already point at live objects, because this function dereferences both;
// BuildLevelScene sets them before it calls here. The panels, animators and button group are
// created inactive, and the pointers handed to ResultUI and ResultGate are what those components
// have to reveal them with.
void BuildResult(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  GameObject& screen = ui.Node("ResultScreen", root, Place::Fill());
  auto& result = screen.AddComponent<ResultUI>();
  auto& gate = screen.AddComponent<ResultGate>();
  Transform& t = screen.transform();
  Image& backdrop = ui.Panel("ResultBackdrop", t, Place::Fill(), kBackdrop, "");
  backdrop.gameObject().SetActive(false);
  k.result->_stateUI.push_back(&backdrop.gameObject());

  // One audio source serves all three star rows. It hangs under the screen node and not under the
  // win panel, which is inactive at the start.
  auto& sfx = s.CreateObject("StarSound", &t).AddComponent<AudioSource>();
  Image& win = ui.Panel("WinPanel", t, Place::At({50, 360}, {620, 700}), colors::kPanel);
  win.gameObject().SetActive(false);
  result._winGO = &win.gameObject();
  Transform& wt = win.transform();
  // Each animator sits on its own inactive node. Its five transitions are named by the digits 1 to
  // 5, matching the one to five stars a level can earn.
  auto animator = [&](const char* name, Transform& parent, const Place& place) -> Animator& {
    GameObject& o = ui.Node(name, parent, place);
    o.SetActive(false);
    auto& an = o.AddComponent<Animator>();
    for (int i = 1; i <= 5; ++i) an.AddTransition("", std::to_string(i), std::to_string(i));
    return an;
  };
  Animator& banner = animator("Main", wt, Place::At({0, 600}, {620, 90}));
  Text& bannerText =
      ui.Label("Banner", banner.transform(), Place::Fill(), "DELIVERED!", 52, colors::kGreenLight);
  bannerText.fontStyle = Text::FontStyle::Bold;
  result._main = &banner;
  // A row holds two sets of stars on the same spot: dim slots placed directly on the win panel,
  // and a second set under the inactive animator node, seen only once that node is switched on.
  // Five stars of 66 start at 0, 66, 132, 198 and 264, so they end at 330, the width given to the
  // node.
  auto row = [&](const char* name, const char* caption, float y) -> Animator& {
    ui.Label(std::string(name) + "Caption", wt, Place::At({30, y}, {200, 70}), caption, 28,
             colors::kDim, TextAnchor::MiddleLeft);
    StarGlyphs(ui, wt, std::string(name) + "Slot", {250, y}, 66, kStarOff);
    Animator& an = animator(name, wt, Place::At({250, y}, {330, 70}));
    auto& stars = an.gameObject().AddComponent<StarRow>();
    stars._animator = &an;
    stars._stars = StarGlyphs(ui, an.transform(), "Star", {0, 0}, 66, kStarOff);
    stars._sound = &sfx;
    stars._starClip = c.sounds.star;
    return an;
  };
  result._starsTime = &row("StarsTime", "TIME", 500);
  result._starsDamage = &row("StarsDamage", "HULL", 420);
  result._stars = &row("StarsTotal", "RATING", 330);
  result._winTimeText = &ui.Label("TimeText", wt, Place::At({30, 230}, {560, 50}), "", 30,
                                  colors::kText, TextAnchor::MiddleLeft);
  result._winDamageText = &ui.Label("DamageText", wt, Place::At({30, 175}, {560, 50}), "", 30,
                                    colors::kText, TextAnchor::MiddleLeft);
  result._rewardText = &ui.Label("RewardText", wt, Place::At({30, 100}, {560, 60}), "", 38,
                                 colors::kGold, TextAnchor::MiddleLeft);
  result._rewardText->fontStyle = Text::FontStyle::Bold;

  Image& lose = ui.Panel("LosePanel", t, Place::At({50, 560}, {620, 360}), colors::kPanel);
  lose.gameObject().SetActive(false);
  result._loseGO = &lose.gameObject();
  Text& failed = ui.Label("Failed", lose.transform(), Place::At({0, 240}, {620, 90}),
                          "MISSION FAILED", 48, colors::kRedLight);
  failed.fontStyle = Text::FontStyle::Bold;
  result._loseText = &ui.Label("LoseText", lose.transform(), Place::At({0, 110}, {620, 80}), "", 34,
                               colors::kText);
  result._messages = {"Ship destroyed", "Cargo lost", "Battery empty"};
  // The four delays go to ResultUI one by one, and their sum goes to the gate below. Both must
  // come from the same list, or the buttons' timing drifts from the animation's.
  const auto& d = c.balance.result.starDelays;
  result._delay1Trigger = d[0];
  result._delay2Trigger = d[1];
  result._delay3Trigger = d[2];
  result._delay4Trigger = d[3];

  GameObject& buttons = ui.Node(names::kResultButtons, t, Place::At({50, 200}, {620, 130}));
  buttons.SetActive(false);
  Button& menu = ui.MakeButton(names::kResultMenu, buttons.transform(),
                               Place::At({0, 0}, {280, 120}), colors::kRow, "MENU", 34);
  // The callback copies the flow pointer instead of capturing k, because k is a local of
  // BuildLevelScene and is gone by the time a button is pressed.
  k.wire.OnClick(menu, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
  Button& next = ui.MakeButton(names::kResultNext, buttons.transform(),
                               Place::At({340, 0}, {280, 120}), colors::kGreen, "NEXT", 34);
  k.wire.OnClick(next, *k.flow, "PlayCurrent", [flow = k.flow] { flow->PlayCurrent(); });
  // RETRY takes the same rectangle and calls the same PlayCurrent as NEXT, so the gate gets both
  // objects to choose between.
  Button& retry = ui.MakeButton(names::kResultRetry, buttons.transform(),
                                Place::At({340, 0}, {280, 120}), colors::kOrange, "RETRY", 34);
  k.wire.OnClick(retry, *k.flow, "PlayCurrent", [flow = k.flow] { flow->PlayCurrent(); });

  gate._result = &result;
  gate._buttons = &buttons;
  gate._next = &next.gameObject();
  gate._retry = &retry.gameObject();
  // Delays of 0.5, 1, 1 and 1 seconds, for example, would give 3.5.
  gate._animationSeconds = d[0] + d[1] + d[2] + d[3];
  k.result->onStart.Add(&gate, "Arm", [&gate] { gate.Arm(); });
  k.result->onEnd.Add(&gate, "Hide", [&gate] { gate.Hide(); });
  UiBuilder::PinToMiddle(t, kScreenH);
}

}  // namespace brickfield::level_build
