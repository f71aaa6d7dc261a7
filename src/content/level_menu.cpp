// The menu: the world pages with their level slots and unlock buttons, and the way to the hangar.
#include <string>

#include "content/level_builders.h"
#include "levels/worlds.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace brickfield::level_build {

namespace names = level_names;

// Worlds and their balance entries are paired by position, so the balance needs at least as many
// worlds as `k.worldList` and in the same order. The state, flow and wiring in `k` must be set
// before the call.
void BuildMenu(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  Image& panel = ui.Panel("MenuPanel", root, Place::Fill(), colors::kBackground, "");
  panel.gameObject().SetActive(false);
  k.menu->_stateUI.push_back(&panel.gameObject());
  Transform& p = panel.transform();
  Text& title =
      ui.Label("Title", p, Place::At({0, 1150}, {kScreenW, 90}), "CARGO RUNS", 56, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("Subtitle", p, Place::At({0, 1074}, {kScreenW, 74}),
           "Fly the crate through the shafts.\nStars open new worlds.", kFont, colors::kDim)
      .lineSpacing = 0.9f;
  Counter(ui, p, "MenuMoney", Place::At({60, 1016}, {300, 56}), a.money, "$ ", colors::kGold);
  Counter(ui, p, "MenuStars", Place::At({400, 1016}, {300, 56}), a.stars, "\u2605 ", colors::kGold);

  for (std::size_t wi = 0; wi < k.worldList.size(); ++wi) {
    World& world = *k.worldList[wi];
    const WorldBalance& wb = c.balance.worlds[wi];
    // Object names, titles and slot names count from 1, while both lists count from 0.
    const int index = static_cast<int>(wi) + 1;
    // Three pages between the counters and the hangar button, two rows of three slots each.
    const float top = 1006 - static_cast<float>(wi) * 262;
    // The tops fall at 1006, 744 and 482. A page is 252 high, which leaves 10 between pages and
    // puts the lowest edge at 230, above the hangar button's end at 200. A fourth page would not
    // fit.
    Image& page = ui.Panel("World" + std::to_string(index) + "Page", p,
                           Place::At({30, top - 252}, {660, 252}), colors::kPanel);
    auto& worldUi = page.gameObject().AddComponent<WorldUI>();
    worldUi._world = &world;
    Text& wt = ui.Label("WorldTitle", page.transform(), Place::At({24, 200}, {612, 50}),
                        "World " + std::to_string(index) + "  " + wb.title, 32, colors::kText,
                        TextAnchor::MiddleLeft);
    wt.fontStyle = Text::FontStyle::Bold;

    GameObject& slots = ui.Node("Slots", page.transform(), Place::At({0, 0}, {660, 200}));
    // As built, a page reads as closed: the slots are off and the cover below is on. WorldUI holds
    // both objects.
    slots.SetActive(false);
    worldUi._slotsGO = &slots;
    const int count = static_cast<int>(wb.levels.size());
    // The gap is (660 - 600) / 4 = 15, so the columns start at x 15, 230 and 445. Levels 1 to 3
    // sit at y 104 and 4 to 6 at y 4; a seventh would land at -96, below the page.
    const float slotW = 200, slotH = 92, gap = (660 - 3 * slotW) / 4;
    for (int l = 0; l < count; ++l) {
      Button& b = ui.MakeButton(names::Slot(index, l + 1), slots.transform(),
                                Place::At({gap + static_cast<float>(l % 3) * (slotW + gap),
                                           104 - static_cast<float>(l / 3) * (slotH + 8)},
                                          {slotW, slotH}),
                                colors::kRow, "", 20);
      auto& slot = b.gameObject().AddComponent<LvlSlotUI>();
      // No click is wired here, unlike the other buttons of the menu; the slot gets the button
      // itself.
      slot._button = &b;
      slot._text = UiBuilder::Caption(b);
      slot._text->fontSize = 44;
      // Shifts the level number to the left to make room for the stars.
      slot._text->rectTransform()->anchoredPosition = {-70, 0};
      GameObject& open = ui.Node("Open", b.transform(), Place::Fill());
      open.SetActive(false);
      slot._openGO = &open;
      // Two sets of stars share the same spot. This one stays on as the empty places; the gold
      // ones start hidden, and only they are handed to the slot.
      StarGlyphs(ui, open.transform(), "StarSlot", {56, 28}, 28, kStarOff);
      for (Text* star : StarGlyphs(ui, open.transform(), "Star", {56, 28}, 28, colors::kGold)) {
        star->gameObject().SetActive(false);
        slot._stars.push_back(&star->gameObject());
      }
      Image& lock =
          ui.Panel("Lock", b.transform(), Place::Fill(), Color::FromBytes(20, 24, 40, 170));
      // The lock lies over the whole button, so it must not catch the press meant for the button.
      lock.raycastTarget = false;
      ui.Label("LockText", lock.transform(), Place::At({50, 24}, {slotW - 50, 44}), "locked", kFont,
               colors::kDim);
      slot._lockGO = &lock.gameObject();
      worldUi._lvlSlots.push_back(&slot);
    }

    // Same rectangle as the slots, and 200 high, so the world's title above it stays readable
    // while the world is closed.
    Image& cover = ui.Panel("Cover", page.transform(), Place::At({0, 0}, {660, 200}),
                            Color::FromBytes(20, 24, 40, 230));
    worldUi._closeGO = &cover.gameObject();
    ui.Label("CoverText", cover.transform(), Place::At({0, 150}, {660, 46}),
             "Closed: earn stars to open it", kFont, colors::kDim);
    Button& unlock = ui.MakeButton(names::WorldUnlock(index), cover.transform(),
                                   Place::At({200, 40}, {260, 110}), colors::kPurple, "", 30);
    UiBuilder::Caption(unlock)->text = "";
    Text& price =
        ui.Label("Price", unlock.transform(), Place::At({0, 8}, {260, 60}), "", 34, colors::kText);
    price.fontStyle = Text::FontStyle::Bold;
    ui.Label("PriceStar", unlock.transform(), Place::At({160, 8}, {80, 60}), "\u2605", 34,
             colors::kGold);
    ui.Label("PriceHint", unlock.transform(), Place::At({0, 66}, {260, 40}), "OPEN FOR", kFont,
             colors::kText);
    worldUi._priceUnlock = &price;
    // How many stars are missing, as the hangar says what money is.
    auto& afford = unlock.gameObject().AddComponent<AffordHint>();
    // The hint's money is the star counter here. `_strictlyAbove` stays false, so at a price of 12
    // exactly 12 stars are enough.
    afford._money = a.stars;
    afford._button = &unlock;
    afford._unit = "\u2605";
    afford._missingText = &ui.Label("StarsMissing", cover.transform(), Place::At({0, 0}, {660, 40}),
                                    "", kFont, colors::kRedLight);
    // The reference is bound to the World itself, not to the loop's variable, so it stays good
    // after the loop as long as that World lives. Missing data or an open world gives -1, nothing
    // to buy.
    afford._price = [&world]() -> int {
      const WorldData* d = world.WData();
      return d && !d->WorldIsOpen() ? d->PriceUnlock() : -1;
    };
    k.wire.OnClick(unlock, worldUi, "TryUnlockWorld", [&worldUi] { worldUi.TryUnlockWorld(); });
  }

  Button& hangar = ui.MakeButton(names::kHangar, p, Place::At({200, 90}, {320, 110}), colors::kBlue,
                                 "HANGAR", 34);
  // Captures the flow pointer rather than `k`, because the press comes after this function has
  // returned.
  k.wire.OnClick(hangar, *k.flow, "ToHangar", [flow = k.flow] { flow->ToHangar(); });
  Button& idle = ui.MakeButton(names::kToIdleGame, p, Place::At({200, 12}, {320, 68}), colors::kRow,
                               "\u2190 Idle game", kFont);
  // Leaves the levels altogether: the request goes straight to the scene's engine instead of
  // through a method of the flow.
  k.wire.OnClick(idle, *k.flow, "ToIdleGame",
                 [&s = p.gameObject().scene()] { s.engine().RequestSwitch("idle"); });
  // The heading and the worlds stay at the top, the two buttons at the bottom.
  UiBuilder::PinToTop(p, kScreenH, 210);
}

}  // namespace brickfield::level_build
