// The hangar: the ship on show, its unlock, and one row per module upgrade.
#include <cstddef>
#include <string>

#include "content/level_builders.h"
#include "levels/data_module.h"
#include "levels/ships.h"
#include "platform/ui.h"

namespace brickfield::level_build {

namespace names = level_names;

namespace {

// One row of the hangar: the module's icon, label, level pips, next price and button.
Prefab SlotTemplate(const Wiring& wire) {
  // The lambda keeps its own copy of the wiring, so the template can still run long after this
  // function has returned. Each call builds one fresh row in the scene it is handed.
  return [wire](Scene& s) -> GameObject& {
    UiBuilder ui(s);
    GameObject& row = s.CreateObject("UpgradeSlot");
    auto& rt = row.AddComponent<RectTransform>();
    // Anchor and pivot are both the top left corner and the size is fixed. The layout group in
    // BuildHangar controls neither width nor height, so the 660 by 72 set here is what a row
    // really takes up.
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.sizeDelta = {660, 72};
    auto& bg = row.AddComponent<Image>();
    bg.color = colors::kRow;
    bg.sprite = "rounded";
    auto& slot = row.AddComponent<UpgradeSlotUI>();
    Transform& t = row.transform();
    slot._icoImage =
        &ui.Panel("Icon", t, Place::At({14, 13}, {46, 46}), colors::kCrystal, "circle");
    slot._nameText = &ui.Label("Name", t, Place::At({74, 34}, {260, 38}), "", kFont, colors::kText,
                               TextAnchor::MiddleLeft);
    // Ten pips, 24 apart and 18 wide: the first starts at x 74, the last at 74 + 9 * 24 = 290 and
    // ends at 308, just short of the MAX label at 320. Only the green child goes into `_points`
    // and starts hidden; its dark back stays on as the empty place.
    for (int i = 0; i < 10; ++i) {
      Image& back =
          ui.Panel("PipBack", t, Place::At({74 + static_cast<float>(i) * 24.0f, 10}, {18, 18}),
                   Color::FromBytes(30, 36, 60), "");
      Image& pip = ui.Panel("Pip", back.transform(), Place::Fill(), colors::kGreen, "");
      pip.gameObject().SetActive(false);
      slot._points.push_back(&pip.gameObject());
    }
    Text& max = ui.Label("Max", t, Place::At({320, 2}, {80, 36}), "MAX", kFont, colors::kGold);
    max.gameObject().SetActive(false);
    slot._tenPoints = &max.gameObject();
    slot._priceText = &ui.Label("Price", t, Place::At({400, 34}, {136, 38}), "", kFont,
                                colors::kGold, TextAnchor::MiddleRight);
    Button& up =
        ui.MakeButton(names::kUpgrade, t, Place::At({546, 8}, {100, 56}), colors::kGreen, "+", 34);
    wire.OnClick(up, slot, "Upgrade", [&slot] { slot.Upgrade(); });
    auto& afford = row.AddComponent<AffordHint>();
    // Looked up when a row is made, not when the template is. Without a Ships object in the scene
    // the hint gets no money counter.
    auto* ships = s.FindObjectOfType<Ships>();
    afford._money = ships ? ships->_money : nullptr;
    afford._button = &up;
    afford._missingText = &ui.Label("Missing", t, Place::At({316, 0}, {220, 36}), "", kFont,
                                    colors::kRedLight, TextAnchor::MiddleRight);
    // Reads the slot's module at each call, because none is assigned yet while the row is being
    // built. The null test comes first, as the other tests dereference the module, and a negative
    // level is caught before the cast to an unsigned type. With ten prices, level 10 is already
    // past the table and gives -1, which means nothing to buy.
    afford._price = [&slot]() -> int {
      const DataModule* m = slot.DataModule;
      // At the top of its table a module has nothing more to buy.
      if (!m || m->Level() < 0 || static_cast<std::size_t>(m->Level()) >= m->Prices().size() ||
          m->Level() + 2 >= m->_maxLevel)
        return -1;
      return m->GetCurPrice();
    };
    return row;
  };
}

}  // namespace

// Expects the state, ships, flow and wiring in `k` to be set already, as they are used at once.
// The page object collects its labels, cover and row template piece by piece on the way down.
void BuildHangar(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  Image& panel = ui.Panel("HangarPanel", root, Place::Fill(), colors::kBackground, "");
  panel.gameObject().SetActive(false);
  k.hangar->_stateUI.push_back(&panel.gameObject());
  Transform& p = panel.transform();
  auto& page = panel.gameObject().AddComponent<ShipsUI>();
  page._ships = k.ships;
  Text& title =
      ui.Label("Title", p, Place::At({0, 1160}, {kScreenW, 80}), "HANGAR", 52, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  Counter(ui, p, "HangarMoney", Place::At({60, 1090}, {300, 60}), a.money, "$ ", colors::kGold);
  Counter(ui, p, "HangarStars", Place::At({400, 1090}, {300, 60}), a.stars, "\u2605 ",
          colors::kGold);

  Image& card = ui.Panel("ShipCard", p, Place::At({30, 770}, {660, 310}), colors::kPanel);
  Transform& ct = card.transform();
  page._nameText = &ui.Label("ShipName", ct, Place::At({0, 244}, {660, 56}), "", 38, colors::kText);
  page._nameText->fontStyle = Text::FontStyle::Bold;
  GameObject& pic = ui.Node("Preview", ct, Place::At({230, 30}, {200, 200}));
  auto& preview = pic.AddComponent<ShipPreview>();
  // The wings are made before the hull and reach under it: the left one spans x 20 to 70 and the
  // hull starts at 55, an overlap of 15 that the right wing mirrors.
  preview._wingLeft = &ui.Panel("WingLeft", pic.transform(), Place::At({20, 20}, {50, 90}),
                                colors::kBlue, "rounded");
  preview._wingRight = &ui.Panel("WingRight", pic.transform(), Place::At({130, 20}, {50, 90}),
                                 colors::kBlue, "rounded");
  preview._hull =
      &ui.Panel("Hull", pic.transform(), Place::At({55, 10}, {90, 180}), colors::kText, "rounded");
  // The page's icon and the preview's hull are one and the same Image, so a change made through
  // either shows in both.
  page._icoImage = preview._hull;
  preview._cockpit =
      &ui.Panel("Cockpit", pic.transform(), Place::At({75, 110}, {50, 50}), Color::white, "circle");
  // The listener ignores the ship data it is passed and takes the look from the roster index,
  // falling back to look 0 while there is no index.
  k.ships->OnChangeShip.Add(&preview, "Show", [&preview, ships = k.ships](ShipData*) {
    preview.Show(ships->_curIndex ? ships->_curIndex->Count() : 0);
  });
  // The listener above runs on a change only, so the first picture has to be drawn by hand.
  preview.Show(a.curShip->Count());

  // The arrows stay clear of the lock cover, which spans x 150 to 510: this one ends at 130 and
  // the other starts at 530. A locked ship can therefore still be paged past.
  Button& prev = ui.MakeButton(names::kShipPrev, ct, Place::At({20, 100}, {110, 110}), colors::kRow,
                               "\u25C0", 40);
  k.wire.OnClick(prev, page, "PrevShip", [&page] { page.PrevShip(); });
  Button& next = ui.MakeButton(names::kShipNext, ct, Place::At({530, 100}, {110, 110}),
                               colors::kRow, "\u25B6", 40);
  k.wire.OnClick(next, page, "NextShip", [&page] { page.NextShip(); });

  // Opaque: the ship under it showed through behind the words, and through the unlock button,
  // which is drawn half transparent while disabled. Three bands that do not touch: the word,
  // what is missing, and the button.
  Image& cover =
      ui.Panel("LockCover", ct, Place::At({150, 20}, {360, 220}), Color::FromBytes(20, 24, 40));
  page._close = &cover.gameObject();
  // Heights inside the cover: the button takes 10 to 126, the missing amount 132 to 172 and this
  // word 174 to 218, within the cover's 220.
  ui.Label("Locked", cover.transform(), Place::At({0, 174}, {360, 44}), "LOCKED", 30, colors::kDim);
  Button& unlock = ui.MakeButton(names::kShipUnlock, cover.transform(),
                                 Place::At({50, 10}, {260, 116}), colors::kOrange, "", 30);
  UiBuilder::Caption(unlock)->text = "";
  ui.Label("UnlockHint", unlock.transform(), Place::At({0, 66}, {260, 44}), "UNLOCK", kFont,
           colors::kText);
  page._priceText = &ui.Label("ShipPrice", unlock.transform(), Place::At({0, 10}, {260, 54}), "",
                              34, colors::kText);
  page._priceText->fontStyle = Text::FontStyle::Bold;
  k.wire.OnClick(unlock, page, "UnlockShip", [&page] { page.UnlockShip(); });
  auto& afford = unlock.gameObject().AddComponent<AffordHint>();
  afford._money = a.money;
  afford._button = &unlock;
  // At a price of 500, a balance of 500 still counts as short here and 501 is enough. The module
  // rows leave this off.
  afford._strictlyAbove = true;
  afford._missingText = &ui.Label("ShipMissing", cover.transform(), Place::At({0, 132}, {360, 40}),
                                  "", kFont, colors::kRedLight);
  // Asks for the current ship each time, so the price follows the arrows. No ship, or one already
  // unlocked, gives -1.
  afford._price = [ships = k.ships]() -> int {
    const ShipData* d = ships->GetCurShipData();
    return d && !d->Unlocked() ? d->PriceUnlock() : -1;
  };

  ui.Label("ModulesTitle", p, Place::At({40, 716}, {640, 44}),
           "Upgrades (levels stay with the ship)", kFont, colors::kDim, TextAnchor::MiddleLeft);
  GameObject& list = ui.Node("Modules", p, Place::At({30, 150}, {660, 555}));
  // With rows of 72 and a spacing of 6, seven rows take 7 * 72 + 6 * 6 = 540 of the 555 units; an
  // eighth would run over the BACK button.
  auto& layout = list.AddComponent<VerticalLayoutGroup>();
  layout.spacing = 6;
  layout.childControlWidth = layout.childControlHeight = false;
  layout.childForceExpandWidth = layout.childForceExpandHeight = false;
  page._parent = list.GetComponent<RectTransform>();
  // No row is built here: the page receives the list to fill and the function that makes a row.
  page._slotPref = SlotTemplate(k.wire);

  Button& back = ui.MakeButton(names::kHangarBack, p, Place::At({200, 30}, {320, 96}),
                               colors::kBlue, "BACK", 32);
  k.wire.OnClick(back, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
  // The 140 falls in the gap between the BACK button, which ends at 126, and the module list,
  // which starts at 150. Moving either across that height means choosing a new number.
  UiBuilder::PinToTop(p, kScreenH, 140);
}

}  // namespace brickfield::level_build
