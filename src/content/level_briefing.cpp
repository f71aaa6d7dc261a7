// The briefing before a flight: the level's title and text, launch and back to the menu.
#include "content/level_builders.h"
#include "framework/game_state.h"
#include "platform/ui.h"

namespace brickfield::level_build {

namespace names = level_names;

// The flow, game, prepare and wire members of k must be set before this runs. The two labels start
// empty because LevelFlow::OnPrepare fills them through the pointers stored here, for the level
// about to be flown.
void BuildPrepare(UiBuilder& ui, Transform& root, Built& k) {
  GameObject& panel = ui.Node("PreparePanel", root, Place::Fill());
  panel.SetActive(false);
  k.prepare->_stateUI.push_back(&panel);
  Image& card = ui.Panel("Briefing", panel.transform(), Place::At({40, 560}, {640, 500}),
                         Color::FromBytes(34, 40, 66, 235));
  Transform& t = card.transform();
  k.flow->_briefTitle =
      &ui.Label("BriefTitle", t, Place::At({0, 420}, {640, 64}), "", 40, colors::kText);
  k.flow->_briefTitle->fontStyle = Text::FontStyle::Bold;
  k.flow->_briefText = &ui.Label("BriefText", t, Place::At({20, 166}, {600, 250}), "", kFont,
                                 colors::kText, TextAnchor::MiddleLeft);
  Button& launch = ui.MakeButton(names::kLaunch, t, Place::At({330, 40}, {270, 110}),
                                 colors::kGreen, "LAUNCH", 36);
  // The lambda copies the pointer out of k. Capturing k by reference would make a later click
  // depend on the Built object still being alive.
  k.wire.OnClick(launch, *k.game, "NextState", [game = k.game] { game->NextState(); });
  Button& menu = ui.MakeButton(names::kPrepareMenu, t, Place::At({40, 40}, {250, 110}),
                               colors::kRow, "MENU", 30);
  // ToMenu also clears the loaded level, which a bare change of state would leave in place.
  k.wire.OnClick(menu, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
  UiBuilder::PinToMiddle(panel.transform(), kScreenH);
}

}  // namespace brickfield::level_build
