/*
 * Builds the idle game's whole on-screen interface in code: top bar, field overlay, collect bar,
 * four tabbed pages, two cards and the key shortcuts. Each builder creates widgets under a parent
 * it is given, hands their pointers to the logic components that write to them, and hooks presses
 * back to that logic. `Built` carries the logic in and the finished widgets on to later builders,
 * so order matters: the top bar comes before the collect bar, the panels before the four page
 * builders, and the prestige page before its confirmation. The shortcuts look widgets up by name
 * and so come after them.
 */
#include <cmath>
#include <string>

#include "content/idle_builders.h"
#include "content/idle_hints.h"
#include "framework/input_controls.h"
#include "framework/value_widgets.h"
#include "game/confirm_offer.h"
#include "game/shortcuts.h"
#include "platform/input.h"
#include "platform/render.h"

namespace brickfield::idle_build {

using namespace idle_world;
using namespace layout;
namespace colors = ui_colors;

namespace {

// The smallest type the interface allows, used for all running text here; only amounts, titles and
// a few main buttons pass a larger size. Many boxes below are measured for it, so a change here
// means checking them again.
constexpr int kFont = colors::kMinFont;

// A caption of two lines on a button no taller than it needs: the whole box, a little
// tighter between the lines.
void TwoLineCaption(Button& button) {
  // The negative size is relative to the button the caption is stretched over: 6 narrower and 2
  // lower. On a 64 high tier button that leaves 62 for both lines, which is why the line spacing
  // is cut as well.
  Text* t = UiBuilder::Caption(button);
  t->rectTransform()->sizeDelta = {-6, -2};
  t->lineSpacing = 0.8f;
}

}  // namespace

// Adds the sound as a further click listener beside the button's action, so it can be called
// before or after the action is attached. The lambda copies the sound pointer and keeps no
// reference to `k`, which may be gone by the time of a click.
void ClickSound(Button& button, Built& k) {
  OnClick(button, *k.sound, "PlayButton", [snd = k.sound] { snd->PlayButton(); });
}

// Top bar: money, stage, crystals.
void BuildTopBar(UiBuilder& ui, Transform& root, const IdleAssets& a, Built& k) {
  // The money display is created here but finished in `BuildCollectBar`, which adds the collect
  // button and the uncollected amount through `k.moneyUI`.
  Image& topBar = ui.Panel("TopBar", root, Place::Top(kTopBarH), colors::kPanel, "");
  k.moneyUI = &topBar.gameObject().AddComponent<MoneyUI>();
  MoneyUI& moneyUI = *k.moneyUI;
  moneyUI._money = a.money;
  moneyUI._uncollectedMoney = a.uncollectedMoney;
  moneyUI._crystalls = a.crystalls;
  // Raised above the income per second shown under it.
  ui.Panel("CoinIcon", topBar.transform(), Place::At({16, 62}, {36, 36}), colors::kGold, "circle");
  // Wide enough for the game's longest amount ("987.654Quintillion") at the screen's size.
  moneyUI._moneyT = &ui.Label("MoneyText", topBar.transform(), Place::At({60, 58}, {272, 44}), "0",
                              28, colors::kGold, TextAnchor::MiddleLeft);
  // The right end of the bar is packed by x: the amount takes 498 to 576, this icon 580 to 624 and
  // the settings button 628 to 708. The amount is right-aligned, so its last digit stays next to
  // the icon and longer numbers grow to the left.
  ui.Panel("CrystalIcon", topBar.transform(), Place::At({580, 40}, {44, 44}), colors::kCrystal,
           "icon-crystal");
  moneyUI._crystallsT =
      &ui.Label("CrystalsText", topBar.transform(), Place::At({498, 40}, {78, 44}), "0", 28,
                colors::kCrystal, TextAnchor::MiddleRight);
  // Only the click sound is attached here; the pointer is kept in `Built` so that the button's
  // action can be added elsewhere.
  k.settingsButton = &ui.MakeButton(idle_names::kSettingsButton, topBar.transform(),
                                    Place::At({628, 38}, {80, 58}), colors::kRow, "\u2699", 36);
  ClickSound(*k.settingsButton, k);
  // Sits on the top bar and drives both the stage number and the bar below it.
  auto& stageUI = topBar.gameObject().AddComponent<StageUI>();
  Text& stageText = ui.Label("StageText", topBar.transform(), Place::At({334, 40}, {82, 44}), "#0",
                             28, colors::kText);
  stageText.fontStyle = Text::FontStyle::Bold;
  ui.Panel("StageBarBack", topBar.transform(), Place::At({20, 12}, {680, 18}),
           Color::FromBytes(20, 24, 40));
  // Has exactly the place of the dark panel made just before it, so the unfilled part shows that
  // panel as the track. It starts at 0 and takes its length from the stage percentage.
  Image& stageBar =
      ui.Panel("StageBar", topBar.transform(), Place::At({20, 12}, {680, 18}), colors::kGreenLight);
  stageBar.type = Image::Type::Filled;
  stageBar.fillMethod = Image::FillMethod::Horizontal;
  stageBar.SetFillAmount(0);
  stageUI._indicator = &stageBar;
  stageUI._changeColor = true;
  stageUI._beginColor = colors::kGreenLight;
  stageUI._endColor = colors::kOrangeLight;
  stageUI._stage = a.stage;
  stageUI._percent = a.stagePercent;
  stageUI._stageT = &stageText;
  // These two subscriptions keep the bar current: a change of set reaches its colours, a change of
  // stage state its percentage. The green and orange given above are only the pair it starts with.
  k.sets->onChangeColors.Add<&StageUI::SetColors>(&stageUI);
  k.stages->onChangeState.Add<&StageUI::SetPercent>(&stageUI);
}

// Bonus pickups float over the lower part of the field; running bonuses show a chip.
void BuildFieldOverlay(UiBuilder& ui, Transform& root, Built& k) {
  // The overlay covers the play field, 9 units wide and 8 high, centred on the screen. Children
  // are placed in pixels from its lower left corner, so `8 * kPixelsPerUnit` is its top edge and
  // `9 * kPixelsPerUnit` its right edge.
  GameObject& fieldUI = ui.Node("FieldOverlay", root,
                                FieldPlace(kScreenW / 2 - 4.5f * kPixelsPerUnit, kFieldBottomPx,
                                           9 * kPixelsPerUnit, 8 * kPixelsPerUnit));
  // Light fills under dark captions.
  const Color pickupColors[] = {colors::kCrystal, colors::kGold, Color::FromBytes(214, 170, 240),
                                Color::FromBytes(130, 196, 250)};
  // Colours, captions and `kPickups` are read with the same index: 0 crystal, 1 ball, 2 double, 3
  // away time. The assignments after the loop rely on that order too, so a pickup must be moved in
  // all of them together.
  const char* pickupCaptions[] = {"+0", "BALL", "x2", "ZZZ"};
  Button* pickups[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Four circles 96 wide at a step of 150: they start at x 48, 198, 348 and 498, which leaves 54
    // between neighbours.
    Button& p = ui.MakeButton(idle_names::kPickups[i], fieldUI.transform(),
                              Place::At({48 + 150.0f * static_cast<float>(i), kPickupY}, {96, 96}),
                              pickupColors[i], pickupCaptions[i], kFont, colors::kBackground);
    // The cast is unchecked: it relies on `MakeButton` giving the button an `Image` as its target
    // graphic.
    static_cast<Image*>(p.targetGraphic.get())->sprite = "circle";
    // Pickups start hidden. Each bonus receives its button's object as `_bonusGO` below and so has
    // control of when it appears.
    p.gameObject().SetActive(false);
    ClickSound(p, k);
    pickups[i] = &p;
  }
  k.crystal->_bonusGO = &pickups[0]->gameObject();
  // The "+0" is only a placeholder: the crystal bonus holds this caption as its count text. The
  // other three captions are fixed.
  k.crystal->_countText = UiBuilder::Caption(*pickups[0]);
  OnClick(*pickups[0], *k.crystal, "Apply", [x = k.crystal] { x->Apply(); });
  k.ballBonus->_bonusGO = &pickups[1]->gameObject();
  OnClick(*pickups[1], *k.ballBonus, "Apply", [x = k.ballBonus] { x->Apply(); });
  k.doubleBonus->_bonusGO = &pickups[2]->gameObject();
  OnClick(*pickups[2], *k.doubleBonus, "Apply", [x = k.doubleBonus] { x->Apply(); });
  k.afkBonus->_bonusGO = &pickups[3]->gameObject();
  OnClick(*pickups[3], *k.afkBonus, "Apply", [x = k.afkBonus] { x->Apply(); });
  // Makes one hidden chip, title on the left and time on the right, and returns the time label.
  // Its top edge lies 8 below the top of the overlay (52 less its height of 44).
  auto chip = [&](const char* name, float x, Color color, const char* title) -> Text& {
    Image& panel = ui.Panel(name, fieldUI.transform(),
                            Place::At({x, 8 * kPixelsPerUnit - 52}, {180, 44}), color);
    ui.Label(std::string(name) + "Title", panel.transform(), Place::At({6, 0}, {90, 44}), title,
             kFont, colors::kBackground, TextAnchor::MiddleLeft)
        .fontStyle = Text::FontStyle::Bold;
    Text& rest =
        ui.Label(std::string(name) + "Time", panel.transform(), Place::At({90, 0}, {84, 44}), "",
                 kFont, colors::kBackground, TextAnchor::MiddleRight);
    panel.gameObject().SetActive(false);
    return rest;
  };
  k.ballBonus->_restTimeText = &chip("BallBonusPanel", 8, colors::kGold, "BALL");
  // The chip's panel is reached as the parent of its time label, so the label must be assigned
  // first and must stay a direct child of the panel. With a container between them the bonus would
  // switch that container and not the chip.
  k.ballBonus->_UIGO = &k.ballBonus->_restTimeText->transform().parent()->gameObject();
  // The x mirrors the left chip: 188 from the right edge less the width of 180 leaves the same
  // margin of 8.
  k.doubleBonus->_restTimeText =
      &chip("DoubleBonusPanel", 9 * kPixelsPerUnit - 188, Color::FromBytes(214, 170, 240), "x2");
  k.doubleBonus->_UIGO = &k.doubleBonus->_restTimeText->transform().parent()->gameObject();
  // The chip draws its own clock, which counts seconds in the last minute.
  Text& minutes = *k.doubleBonus->_restTimeText;
  auto& clock = k.doubleBonus->_UIGO->AddComponent<BonusChipClock>();
  clock._bonus = k.doubleBonus;
  clock._minutes = &minutes;
  // Takes the very box of the bonus's own time label, so the two must not be drawn together.
  clock._text = &ui.Label("DoubleBonusPanelClock", k.doubleBonus->_UIGO->transform(),
                          Place::At({90, 0}, {84, 44}), "", kFont, colors::kBackground,
                          TextAnchor::MiddleRight);
  // Hidden, not removed: the bonus and the clock both keep pointers to this label. Left visible,
  // it would be drawn in the same place as the clock's text.
  minutes.gameObject().SetActive(false);
}

// Collect and boost, between the field and the panels.
void BuildCollectBar(UiBuilder& ui, Transform& root, Built& k) {
  // Ends 8 short of the bulk bar: it starts at 16 and is `kBulkBarX - 24` wide, so its right edge
  // is `kBulkBarX - 8`.
  Button& collect = ui.MakeButton(idle_names::kCollect, root,
                                  Place::At({16, kPanelH + 4}, {kBulkBarX - 24, kCollectBarH - 8}),
                                  colors::kGreen, "collect \n0", kFont);
  TwoLineCaption(collect);
  k.moneyUI->_collectB = &collect;
  // The whole caption belongs to the money display from here on; "collect" and the 0 are what it
  // shows until first written.
  k.moneyUI->_uncollectedMoneyT = UiBuilder::Caption(collect);
  OnClick(collect, *k.money, "CollectMoney", [m = k.money] { m->CollectMoney(); });
  ClickSound(collect, k);
  // Starts 20 past the three bulk steps and ends at x 704 whatever their width, since the same
  // offset is subtracted from 704 to get the button's width. Widening the bulk bar therefore
  // narrows this button.
  Button& boost =
      ui.MakeButton(idle_names::kSpeedUp, root,
                    Place::At({kBulkBarX + 3 * kBulkStepW + 12 + 8, kPanelH + 4},
                              {704 - (kBulkBarX + 3 * kBulkStepW + 20), kCollectBarH - 8}),
                    colors::kOrange, "BOOST\nhold", kFont);
  TwoLineCaption(boost);
  // Speeding up hangs on the press event of `MyButton` and not on a click, so it answers when the
  // finger goes down. `BuildKeyShortcuts` fetches this same component for the space key.
  auto& hold = boost.gameObject().AddComponent<MyButton>();
  hold.onPress.Add(k.arrows, "SpeedUp", [ar = k.arrows] { ar->SpeedUp(); });
}

// The panels: four pages over a tab bar.
void BuildPanels(UiBuilder& ui, Transform& root, Built& k) {
  Image& panel = ui.Panel("BottomPanel", root, Place::Bottom(kPanelH), colors::kPanel, "");
  auto& tabs = panel.gameObject().AddComponent<Tabs>();
  const Place pagePlace = Place::At({0, kPageBottom}, {kPageW, kPageH});
  const char* pageNames[] = {"BallsPage", "ShopPage", "BoostsPage", "PrestigePage"};
  // The crystal page is named for what it spends, apart from the BOOST button.
  const char* tabCaptions[] = {"Balls", "Shop", "Crystals", "Prestige"};
  // Filled here and used by the page builders as `k.pages[0]` to `k.pages[3]`, in the order of
  // `pageNames`. Tab captions and `kTabButtons` follow the same order.
  GameObject** pages = k.pages;
  for (int i = 0; i < 4; ++i) {
    pages[i] = &ui.Node(pageNames[i], panel.transform(), pagePlace);
    // Pages after the first wake when first shown, after the logic has filled them.
    if (i > 0) pages[i]->SetActive(false);
    // Tabs are 175 wide at a step of 179: they start at x 4, 183, 362 and 541, with 4 between
    // them, and the last one ends at 716.
    Button& tb =
        ui.MakeButton(idle_names::kTabButtons[i], panel.transform(),
                      Place::At({4 + 179.0f * static_cast<float>(i), 4}, {175, kTabBarH - 8}),
                      colors::kRow, tabCaptions[i], kFont);
    Image& marker = ui.Panel(std::string(idle_names::kTabButtons[i]) + "Marker", tb.transform(),
                             Place::At({12, 2}, {151, 6}), colors::kGold, "");
    // Must agree with the page left active above: the first page is shown, so the first marker is
    // lit.
    marker.SetEnabled(i == 0);
    auto& tab = tb.gameObject().AddComponent<Tab>();
    tab._image = &marker;
    tab._content = pages[i];
    // Pushed in loop order, so a tab's position in the list equals the `i` its click passes to
    // `Switch`.
    tabs._tabs.push_back(&tab);
    // Capturing `tabs` by reference is sound although it is a local name: it refers to the
    // component itself, which outlives this function. The index has to be copied, as the loop
    // variable does not.
    OnClick(tb, tabs, "Switch", [&tabs, i] { tabs.Switch(i); });
    ClickSound(tb, k);
  }
}

// Balls page: one cell per tier in two columns, tier 1 at the top left. A cell's first line
// holds the ball count (on the tier's colour), the level and the damage per ball; its
// second the level-up and the add or merge button.
void BuildBallsPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& tiersUI = k.pages[0]->AddComponent<ArrowsTiersUI>();
  tiersUI._tierArrowBases = k.tiers;
  tiersUI._upgrades = k.upgrades;
  // The control needs the panel of rows too, and this is where it gets it; `k.tiers` must already
  // be filled, since its size decides the number of rows.
  k.control->_arrowsTiersUI = &tiersUI;
  const int tierCount = static_cast<int>(k.tiers.size());
  // Rounds up, so an odd count puts the extra tier in the left column. With 9 tiers each column
  // has room for 5: tiers 1 to 5 on the left, 6 to 9 on the right.
  const int perColumn = (tierCount + 1) / 2;
  // Rounded down to whole pixels; what is left over stays empty at the bottom of the page.
  const float cellH = std::floor(kPageH / static_cast<float>(perColumn));
  const float cellW = (kPageW - 12) / 2;
  const float h = cellH - 4;
  const float w = cellW - 4;
  const float buttonH = 64;
  // The cell is split from below: buttons from 2 to 66, the text line from 66 to the top. A lower
  // cell takes its height from the text line alone, because the button height is fixed.
  const float lineY = buttonH + 2;
  const float lineH = h - lineY;
  for (int t = 1; t <= tierCount; ++t) {
    const std::string n = "Tier" + std::to_string(t);
    // Tiers count from 1, columns and lines from 0. With 5 per column tier 5 gives 4 / 5 = 0 and 4
    // % 5 = 4, the foot of the left column, and tier 6 gives 1 and 0, the head of the right one.
    const int column = (t - 1) / perColumn;
    const int line = (t - 1) % perColumn;
    GameObject& rowO = ui.Node(idle_names::TierRow(t), k.pages[0]->transform(),
                               Place::At({6 + cellW * static_cast<float>(column),
                                          kPageH - cellH * static_cast<float>(line + 1)},
                                         {w, h}));
    auto& row = rowO.AddComponent<ArrowsTierUI>();
    row._firstTier = t == 1;
    // `k.tiers` is indexed from 0, so tier 1 is its first element. The list must be in tier order,
    // because names, colours and click arguments all use `t`.
    row._tier = k.tiers[static_cast<std::size_t>(t - 1)];
    row._money = a.money;
    row._bulk = k.bulk;
    auto& group = rowO.AddComponent<CanvasGroup>();
    Image& content = ui.Panel(n + "Content", rowO.transform(), Place::Fill(), colors::kRow);
    content.gameObject().SetActive(false);
    row._content = &content.gameObject();
    Transform& ct = content.transform();
    // The first line holds "level 999" and a damage of "999999.9" at the screen's type size:
    // the damage is captioned by a bolt rather than a word.
    ui.Panel(n + "Icon", ct, Place::At({4, lineY + (lineH - 38) / 2}, {40, 38}), TierColor(t),
             "rounded");
    // Runs from x 52 to the cell's right margin, across the space of the level and the damage. It
    // can therefore only be read while those figures are hidden.
    Text& name =
        ui.Label(n + "Name", ct, Place::At({52, lineY}, {w - 56, lineH}),
                 "Tier " + std::to_string(t), kFont, colors::kDim, TextAnchor::MiddleRight);
    // Placed exactly on the icon, so the tier's colour becomes the background of the number.
    row._countT =
        &ui.Label(idle_names::TierCount(t), ct, Place::At({4, lineY + (lineH - 38) / 2}, {40, 38}),
                  "0", kFont, colors::kBackground);
    row._countT->fontStyle = Text::FontStyle::Bold;
    row._levelT = &ui.Label(n + "Level", ct, Place::At({48, lineY}, {132, lineH}), "level 1", kFont,
                            colors::kText, TextAnchor::MiddleLeft);
    Image& damageCaption =
        ui.Panel(n + "DamageCaption", ct, Place::At({182, lineY + (lineH - 24) / 2}, {20, 24}),
                 colors::kDim, "icon-power");
    // A picture only; it must not catch presses meant for what lies under it.
    damageCaption.raycastTarget = false;
    row._damageT = &ui.Label(n + "Damage", ct, Place::At({204, lineY}, {w - 208, lineH}), "0",
                             kFont, colors::kGold, TextAnchor::MiddleRight);
    // The figures stay hidden until the tier first holds a ball.
    row._levelT->gameObject().SetActive(false);
    row._damageT->gameObject().SetActive(false);
    row._countT->gameObject().SetActive(false);
    damageCaption.gameObject().SetActive(false);
    // Three margins of 4 are taken off before halving: left edge, gap and right edge. The add
    // button then starts at `8 + buttonW` and ends 4 before the cell's edge.
    const float buttonW = (w - 12) / 2;
    const Place upgradePlace = Place::At({4, 2}, {buttonW, buttonH});
    const Place addPlace = Place::At({8 + buttonW, 2}, {buttonW, buttonH});
    Button& upgrade = ui.MakeButton(idle_names::TierUpgrade(t), ct, upgradePlace, colors::kBlue,
                                    "level up \n0", kFont);
    TwoLineCaption(upgrade);
    row._upgradeButton = &upgrade;
    row._priceLevelUpT = UiBuilder::Caption(upgrade);
    upgrade.gameObject().SetActive(false);
    // What the panel does not show itself appears with the figures.
    auto& follow = content.gameObject().AddComponent<ShowWithSource>();
    // The row has no pointer to the damage icon and does not show these buttons itself. They copy
    // the visibility of the level label, which the row does control, and start hidden because that
    // label does.
    follow._source = &row._levelT->gameObject();
    follow._targets = {&upgrade.gameObject(), &damageCaption.gameObject()};
    // Goes through the bulk component and not straight to the tier, so one press can buy as many
    // levels as the bulk setting asks for.
    OnClick(upgrade, *k.bulk, "BuyLevels", [b = k.bulk, t] { b->BuyLevels(t); });
    ClickSound(upgrade, k);
    Button& add = ui.MakeButton(idle_names::TierAdd(t), ct, addPlace,
                                t == 1 ? colors::kGreen : colors::kPurple,
                                t == 1 ? "add one \n0" : "merge \n0/10", kFont);
    TwoLineCaption(add);
    row._addButton = &add;
    row._priceAddT = UiBuilder::Caption(add);
    Text* mergeTarget = nullptr;
    if (t > 1) {
      // Until the row unlocks, its unlock button takes the merge button's place.
      add.gameObject().SetActive(false);
      // Only from tier 2 on: the first row's add button is never made a target and so stays
      // visible from the start, since without it no first ball could be added.
      follow._targets.push_back(&add.gameObject());
      // Fills the lower half of the button, 34 of its 64, below the amount. It starts hidden, and
      // `TierRowLook` shows it once the merge can be done.
      mergeTarget = &ui.Label(
          n + "MergeTarget", add.transform(), Place::At({3, 0}, {buttonW - 6, buttonH / 2 + 2}),
          "\u2192 Tier " + std::to_string(t), kFont, colors::kText, TextAnchor::MiddleCenter);
      mergeTarget->gameObject().SetActive(false);
    }
    // The first tier is bought with money through the bulk component; the others come from
    // merging. `Merge` gets this row's own tier, the one being made, not the tier whose balls are
    // used up.
    if (t == 1)
      OnClick(add, *k.bulk, "BuyBalls", [b = k.bulk] { b->BuyBalls(1); });
    else
      OnClick(add, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
    ClickSound(add, k);
    // Drawn over the merge button while the row is locked.
    Button& unlock = ui.MakeButton(idle_names::TierUnlock(t), ct, addPlace, colors::kPurple,
                                   "merge \n0/10", kFont);
    TwoLineCaption(unlock);
    row._unlockButton = &unlock;
    row._unlockT = UiBuilder::Caption(unlock);
    // Starts disabled so that it cannot be pressed before the row has looked at the ball counts.
    unlock.interactable = false;
    if (t > 1) {
      // Two listeners on one press: the first does the merge in the game's logic, the second tells
      // the row. The row reacts to a merge already requested, so keep them in this order.
      OnClick(unlock, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
      OnClick(unlock, row, "Merge", [r = &row] { r->Merge(); });
    }
    ClickSound(unlock, k);
    // Added in tier order, so the row of tier `t` is at index `t - 1`, as in `k.tiers`.
    tiersUI._tiersUI.push_back(&row);
    auto& look = rowO.AddComponent<TierRowLook>();
    look._tier = t;
    look._row = &row;
    look._panel = &tiersUI;
    look._name = &name;
    look._group = &group;
    // Null for the first row, which has no tier below it to merge from.
    look._mergeTarget = mergeTarget;
  }
}

// Shop page: the queue of offers; only the head can be bought.
void BuildShopPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& upgradesUI = k.pages[1]->AddComponent<UpgradesUI>();
  upgradesUI._upgrades = k.upgrades;
  upgradesUI._money = a.money;
  // The page redraws on each update of the queue, so after a purchase the slots show the offers
  // that have moved up.
  k.upgrades->onUpdate.Add<&UpgradesUI::UpdateData>(&upgradesUI);
  const float slotH = std::floor(kPageH / kShopSlots);
  for (int i = 0; i < kShopSlots; ++i) {
    const std::string n = "ShopSlot" + std::to_string(i + 1);
    GameObject& slotO = ui.Node(
        n, k.pages[1]->transform(),
        Place::At({8, kPageH - slotH * static_cast<float>(i + 1)}, {kPageW - 16, slotH - 6}));
    auto& slot = slotO.AddComponent<UpgradeUI>();
    const float h = slotH - 6;
    const float buttonW = 196;
    // What remains of the slot after 72 for the icon, 196 for the button and 16 of spacing. The
    // text ends 10 before the button, which itself keeps 6 to the slot's edge.
    const float textW = kPageW - 16 - 72 - buttonW - 16;
    ui.Panel(n + "Back", slotO.transform(), Place::Fill(), i == 0 ? colors::kRow : colors::kPanel);
    slot._icoImage = &ui.Panel(n + "Icon", slotO.transform(), Place::At({12, h / 2 - 24}, {48, 48}),
                               colors::kGold, "icon-income");
    // Name in the upper half, description in the lower. In slots after the head the last 120 of
    // the name's width also hold "queued", so long names have less room there.
    slot._nameUpgrade =
        &ui.Label(n + "Name", slotO.transform(), Place::At({72, h / 2}, {textW, h / 2}), "", kFont,
                  colors::kText, TextAnchor::MiddleLeft);
    slot._nameUpgrade->fontStyle = Text::FontStyle::Bold;
    slot._description =
        &ui.Label(n + "Description", slotO.transform(), Place::At({72, 0}, {textW, h / 2}), "",
                  kFont, colors::kDim, TextAnchor::MiddleLeft);
    if (i > 0) {
      // Only the head of the queue is for sale; the rest wait their turn.
      ui.Label(n + "Queued", slotO.transform(), Place::At({72 + textW - 120, h / 2}, {120, h / 2}),
               "queued", kFont, colors::kDim, TextAnchor::MiddleRight);
    }
    Button& buy = ui.MakeButton(i == 0 ? idle_names::kShopBuy : n + "Button", slotO.transform(),
                                Place::At({kPageW - 16 - buttonW - 6, 4}, {buttonW, h - 8}),
                                i == 0 ? colors::kGreen : colors::kRow, "UPGRADE \n0", kFont);
    TwoLineCaption(buy);
    slot._upgradeButton = &buy;
    slot._upgradeButtonT = UiBuilder::Caption(buy);
    if (i == 0) {
      // The index is always 0: the queue moves and the button does not, so this one button sells
      // whatever offer is at the head.
      OnClick(buy, *k.upgrades, "Upgrade", [u = k.upgrades] { u->Upgrade(0); });
      ClickSound(buy, k);
    } else {
      // Later offers are shown, not sold: only the head of the queue can be bought. Their
      // button is kept for the shop (it writes its caption) but not drawn; a flat tag says
      // the price.
      buy.interactable = false;
      buy.gameObject().SetActive(false);
      Image& tag = ui.Panel(n + "PriceTag", slotO.transform(),
                            Place::At({kPageW - 16 - buttonW - 6, 4}, {buttonW, h - 8}),
                            colors::kBackground);
      tag.raycastTarget = false;
      auto& price = slotO.AddComponent<QueuedOfferTag>();
      price._upgrades = k.upgrades;
      // The slot number doubles as the place in the queue: the head is 0 and has no tag, the next
      // offer is 1.
      price._slot = i;
      price._text = &ui.Label(n + "Price", tag.transform(), Place::Fill(4), "", kFont, colors::kDim,
                              TextAnchor::MiddleCenter);
    }
    upgradesUI._upgradesUI.push_back(&slot);
  }
}

// Crystal page: the enhancements, one line each, under the selected one's description.
void BuildBoostsPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& enhancementsUI = k.pages[2]->AddComponent<EnhancementsUI>();
  k.enhancements->_enhancementsUI = &enhancementsUI;
  auto& info = k.pages[2]->AddComponent<EnhancementInfo>();
  info._offlineMinutes = a.idleGainsDuraction;
  // The number of enhancements shapes the whole page: each one takes a row of 43 from the height
  // of the description strip.
  const int enhancementCount = static_cast<int>(a.allEnhancements.size());
  // Rows stay a finger tall; the description line gets what is left above them.
  const float enH = 43;
  // The last row stays clear of the finger-sized targets of the tabs under the page.
  const float clearOfTabs = colors::kMinTouch - kPageBottom;
  // Solved so that the last row's lower edge lies `clearOfTabs` above the page's bottom. With
  // `kPageBottom` added, that is exactly `kMinTouch` above the panel's bottom. Another enhancement
  // makes the strip 43 lower, so check that a line of text still fits.
  const float infoH = kPageH - clearOfTabs - enH * static_cast<float>(enhancementCount);
  Image& strip = ui.Panel("EnhancementInfo", k.pages[2]->transform(),
                          Place::At({8, kPageH - infoH}, {kPageW - 16, infoH - 2}), colors::kPanel);
  // Shared by the hint, the source line and every description. They lie on top of each other, and
  // `EnhancementInfo` has to keep just one of them shown.
  const Place firstLine = Place::At({12, 0}, {kPageW - 40, infoH - 2});
  Text& offlineHint = ui.Label("EnhancementOfflineHint", strip.transform(), firstLine,
                               "Time away pays nothing yet: buy Night shift", kFont, colors::kGold,
                               TextAnchor::MiddleLeft);
  info._offlineHint = &offlineHint.gameObject();
  info._source = &ui.Label("EnhancementSource", strip.transform(), firstLine,
                           "Crystals drop as blue pickups on the field", kFont, colors::kDim,
                           TextAnchor::MiddleLeft)
                      .gameObject();
  const float h = enH - 2;
  const float buyW = 140;
  for (int i = 0; i < enhancementCount; ++i) {
    const std::string n = "Enhancement" + std::to_string(i + 1);
    Image& rowBack =
        ui.Panel(n + "Row", k.pages[2]->transform(),
                 Place::At({8, kPageH - infoH - enH * static_cast<float>(i + 1)}, {kPageW - 16, h}),
                 colors::kRow);
    // Pressing a row shows its description above the list.
    auto& select = rowBack.gameObject().AddComponent<Button>();
    // The row's own background serves as the button's graphic, so the whole row can be pressed.
    select.targetGraphic = &rowBack;
    OnClick(select, info, "Select", [in = &info, i] { in->Select(i); });
    auto& row = rowBack.gameObject().AddComponent<EnhancementUI>();
    Transform& rt = rowBack.transform();
    // The row whose description shows: lighter, with a crystal stripe at its left edge.
    Image& mark = ui.Panel(n + "Mark", rt, Place::Fill(), Color::FromBytes(58, 70, 116));
    // The mark covers the full row; if it caught presses, a marked row would no longer get its
    // own.
    mark.raycastTarget = false;
    ui.Panel(n + "MarkStripe", mark.transform(), Place::At({0, 0}, {8, h}), colors::kCrystal, "")
        .raycastTarget = false;
    mark.gameObject().SetActive(false);
    // Marks and descriptions are added once per row in the same pass, so one index fits both lists
    // and is the `i` passed to `Select`.
    info._marks.push_back(&mark.gameObject());
    // The columns are fixed: name to 260, count to 462, progress to 554. The buy button starts at
    // `kPageW - 160`, so they stay apart only while the page is at least 714 wide.
    row._nameText = &ui.Label(n + "Name", rt, Place::At({10, 0}, {250, h}), "", kFont,
                              colors::kText, TextAnchor::MiddleLeft);
    row._nameText->fontStyle = Text::FontStyle::Bold;
    // Belongs to the row's component but is a child of the strip above the list, which is why
    // showing or hiding it is left to `EnhancementInfo`.
    row._descText = &ui.Label(n + "Desc", strip.transform(), firstLine, "", kFont, colors::kText,
                              TextAnchor::MiddleLeft);
    info._descriptions.push_back(&row._descText->gameObject());
    row._countText = &ui.Label(n + "Count", rt, Place::At({262, 0}, {200, h}), "", kFont,
                               colors::kGold, TextAnchor::MiddleCenter);
    row._countProgressText = &ui.Label(n + "Progress", rt, Place::At({462, 0}, {92, h}), "0/0",
                                       kFont, colors::kDim, TextAnchor::MiddleCenter);
    ui.Panel(n + "BarBack", rt, Place::At({466, 1}, {84, 4}), Color::FromBytes(20, 24, 40));
    // A thin line of 4 under the progress numbers, over a dark track of the same place. `ImageBar`
    // turns the row's progress into its fill.
    Image& bar = ui.Panel(n + "Bar", rt, Place::At({466, 1}, {84, 4}), colors::kCrystal);
    bar.type = Image::Type::Filled;
    bar.SetFillAmount(0);
    auto& imageBar = bar.gameObject().AddComponent<ImageBar>();
    imageBar._image = &bar;
    row._imageBar = &imageBar;
    Button& buy =
        ui.MakeButton(idle_names::EnhancementBuy(i), rt,
                      Place::At({kPageW - 16 - buyW - 4, 0}, {buyW, h}), colors::kBlue, "", kFont);
    row._buyButton = &buy;
    // Rows a finger tall would not fit the page: the button's target keeps to its row.
    buy.targetGraphic->hitMinSize.y = 0;
    // Groups gem and price so that the row can replace both at once with "MAX". The group starts
    // shown and "MAX" hidden; both fill the button, so only one may be visible.
    GameObject& info2 = ui.Node(n + "Info", buy.transform(), Place::Fill());
    ui.Panel(n + "Gem", info2.transform(), Place::At({12, h / 2 - 10}, {20, 20}), colors::kCrystal,
             "icon-crystal");
    row._priceText = &ui.Label(idle_names::EnhancementPrice(i), info2.transform(),
                               Place::At({36, 0}, {buyW - 40, h}), "0", kFont, colors::kText);
    row._buttonInfoGO = &info2;
    Text& maxT = ui.Label(n + "Max", buy.transform(), Place::Fill(), "MAX", kFont, colors::kGold);
    maxT.fontStyle = Text::FontStyle::Bold;
    maxT.gameObject().SetActive(false);
    row._buttonMaxGO = &maxT.gameObject();
    // Passes the row's index, so `k.enhancements` must hold the enhancements in the order of
    // `a.allEnhancements`, which sets the number of rows.
    OnClick(buy, *k.enhancements, "Upgrade", [en = k.enhancements, i] { en->Upgrade(i); });
    ClickSound(buy, k);
    enhancementsUI._enhancementUIs.push_back(&row);
  }
}

// Prestige page: how sparks come, what a prestige gives now and what it takes.
void BuildPrestigePage(UiBuilder& ui, Built& k) {
  // Laid out from both ends: the texts hang from the page's top down to `kPageH - 270`, while the
  // warning, button and message stand on its bottom up to 162. They stay apart only if the page is
  // at least 432 high.
  Transform& pt = k.pages[3]->transform();
  Prestige& p = *k.prestige;
  ui.Label(
        "PrestigeHint", pt, Place::At({20, kPageH - 70}, {680, 66}),
        "Every hit also fills the spark bar. Cash in 10 or\nmore sparks for more damage for good.",
        kFont, colors::kDim)
      .lineSpacing = 0.9f;
  // Makes one line with the caption on the left and the figure on the right, and returns the
  // figure's label for the prestige to write. Lines are 38 high, so the three calls step down by
  // 38.
  auto stat = [&](const char* name, float y, const char* caption) -> Text& {
    ui.Label(std::string(name) + "Caption", pt, Place::At({40, y}, {400, 38}), caption, kFont,
             colors::kText, TextAnchor::MiddleLeft);
    return ui.Label(name, pt, Place::At({440, y}, {240, 38}), "0", kFont, colors::kGold,
                    TextAnchor::MiddleRight);
  };
  p._uncollectedText = &stat("SparksText", kPageH - 108, "Sparks this run");
  p._currentBonus = &stat("BonusText", kPageH - 146, "Damage bonus");
  p._collectedSparks = &stat("CashedInText", kPageH - 184, "Sparks cashed in");
  ui.Panel("SparkBarBack", pt, Place::At({40, kPageH - 194}, {640, 8}),
           Color::FromBytes(20, 24, 40));
  Image& sparkBar =
      ui.Panel("SparkBar", pt, Place::At({40, kPageH - 194}, {640, 8}), colors::kOrangeLight);
  sparkBar.type = Image::Type::Filled;
  sparkBar.SetFillAmount(0);
  auto& sparkProgress = sparkBar.gameObject().AddComponent<ImageBar>();
  sparkProgress._image = &sparkBar;
  // The prestige reports its progress as an event, and the bar fills from that; nothing else here
  // sets its length after the 0 above.
  p.onChangePercent.Add<&ImageBar::SetPercent>(&sparkProgress);
  auto& preview = k.pages[3]->AddComponent<PrestigePreview>();
  preview._prestige = &p;
  // Copied now, so the prestige must have its `_moneyPrestige` before this page is built.
  preview._moneyPrestige = p._moneyPrestige;
  preview._barText = &ui.Label("SparkBarText", pt, Place::At({40, kPageH - 232}, {640, 38}), "",
                               kFont, colors::kDim, TextAnchor::MiddleLeft);
  preview._gainText = &ui.Label("PrestigeGain", pt, Place::At({40, kPageH - 270}, {640, 38}), "",
                                kFont, colors::kGreenLight, TextAnchor::MiddleLeft);
  ui.Label("PrestigeWarning", pt, Place::At({20, 98}, {680, 64}),
           "Starts over: money, balls, stage, shop.\nKept: crystals, their boosts, sparks.", kFont,
           colors::kRedLight)
      .lineSpacing = 0.9f;
  // The waiting and the ready message share one place. The page starts with this one shown, the
  // other hidden and the button disabled, three settings that have to agree.
  p._waitMessageGO = &ui.Label("PrestigeWait", pt, Place::At({20, 0}, {680, 38}),
                               "Gather 10 sparks to prestige", kFont, colors::kDim)
                          .gameObject();
  p._readyMessageGO = &ui.Label("PrestigeReady", pt, Place::At({20, 0}, {680, 38}),
                                "Ready! Start over stronger", kFont, colors::kGreenLight)
                           .gameObject();
  p._readyMessageGO->SetActive(false);
  // Over the line that says whether it can be pressed: a finger clear of the tab bar.
  Button& reset = ui.MakeButton(idle_names::kPrestige, pt, Place::At({160, 38}, {400, 58}),
                                colors::kOrange, "PRESTIGE", 30);
  reset.interactable = false;
  p._resetGame = &reset;
  // One press only asks: the prestige itself waits for the confirmation (BuildPrestigeConfirm).
  k.prestigeOffer = &p.gameObject().AddComponent<ConfirmOffer>();
  OnClick(reset, *k.prestigeOffer, "Offer", [o = k.prestigeOffer] { o->Offer(); });
  ClickSound(reset, k);
  ConfirmOffer& offer = *k.prestigeOffer;
  // The run's progress is cleared before the prestige reloads the scene.
  offer.onConfirm.Add(k.runReset, "ResetRun", [r = k.runReset] { r->ResetRun(); });
  offer.onConfirm.Add(&p, "ResetGame", [pp = &p] { pp->ResetGame(); });
  // Stands in for the click sound, which the confirm button is not given.
  offer.onConfirm.Add(k.sound, "EndGame", [snd = k.sound] { snd->EndGame(); });
}

// The prestige's question, a card over everything: what starts over, what is kept, and a
// confirm button away from where PRESTIGE was pressed, so a double tap does not confirm.
void BuildPrestigeConfirm(UiBuilder& ui, Transform& root, Built& k) {
  // Created by `BuildPrestigePage`; without that call first, this pointer would not be set.
  ConfirmOffer& offer = *k.prestigeOffer;
  // Fills the screen behind the card. As the parent of everything in the question, it shows or
  // hides the whole of it with one switch.
  Image& dim =
      ui.Panel(idle_names::kPrestigeConfirmPanel, root, Place::Fill(), Color{0, 0, 0, 0.6f}, "");
  Image& card = ui.Panel(
      "PrestigeConfirmCard", dim.transform(),
      Place::FromMiddle(Place::At({40, kScreenH / 2 - 200}, {640, 400}), kScreenH), colors::kPanel);
  Transform& ct = card.transform();
  Text& title = ui.Label("PrestigeConfirmTitle", ct, Place::At({20, 320}, {600, 60}),
                         "Prestige now?", 36, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("PrestigeConfirmText", ct, Place::At({20, 208}, {600, 100}),
           "Starts over: money, balls, stage, shop.\nKept: crystals, their boosts, sparks.", kFont,
           colors::kRedLight)
      .lineSpacing = 0.9f;
  // Empty until the offer writes to it; it keeps its own line between the text and the buttons, so
  // nothing moves when it fills.
  offer._countdown = &ui.Label("PrestigeConfirmCountdown", ct, Place::At({20, 150}, {600, 44}), "",
                               kFont, colors::kDim);
  Button& cancel = ui.MakeButton(idle_names::kPrestigeCancel, ct, Place::At({30, 30}, {270, 96}),
                                 colors::kRow, "Cancel", 30);
  // Only drops the question: the reset listeners hang on `onConfirm`, so nothing of the run is
  // touched.
  OnClick(cancel, offer, "Cancel", [o = &offer] { o->Cancel(); });
  ClickSound(cancel, k);
  Button& confirm = ui.MakeButton(idle_names::kPrestigeConfirm, ct, Place::At({340, 30}, {270, 96}),
                                  colors::kOrange, "PRESTIGE", 30);
  OnClick(confirm, offer, "Confirm", [o = &offer] { o->Confirm(); });
  auto& closer = dim.gameObject().AddComponent<CardCloser>();
  // Closing the card in another way counts as a refusal, the same as the Cancel button.
  closer.onClose.Add(&offer, "Cancel", [o = &offer] { o->Cancel(); });
  offer._view = &dim.gameObject();
  dim.gameObject().SetActive(false);
}

// The offline reward: a card over everything, shown when there is a reward.
void BuildOfflinePanel(UiBuilder& ui, Transform& root, Built& k) {
  // Built on every start and left hidden; the offline reward gets it as `_uiGO` and so controls
  // whether the card appears.
  Image& dim = ui.Panel(idle_names::kOfflinePanel, root, Place::Fill(), Color{0, 0, 0, 0.6f}, "");
  Image& card = ui.Panel(
      "OfflineCard", dim.transform(),
      Place::FromMiddle(Place::At({40, kScreenH / 2 - 230}, {640, 460}), kScreenH), colors::kPanel);
  Text& title = ui.Label("OfflineTitle", card.transform(), Place::At({20, 384}, {600, 60}),
                         "Welcome back!", 36, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("OfflineHint", card.transform(), Place::At({20, 306}, {600, 72}),
           "Your balls kept breaking bricks\nwhile you were away", kFont, colors::kDim)
      .lineSpacing = 0.9f;
  ui.Panel("OfflineCoin", card.transform(), Place::At({130, 214}, {56, 56}), colors::kGold,
           "circle");
  // Left-aligned beside the coin, with 400 of width for an amount in the largest type used here.
  k.offline->_moneyText =
      &ui.Label("OfflineRewardText", card.transform(), Place::At({196, 204}, {400, 76}), "0", 44,
                colors::kGold, TextAnchor::MiddleLeft);
  // Writes the two lines below the amount from the reward's figures. Both labels start empty, so
  // no placeholder number is shown.
  auto& details = card.gameObject().AddComponent<OfflineDetails>();
  details._offline = k.offline;
  details._awayText = &ui.Label("OfflineAwayText", card.transform(),
                                Place::At({20, 160}, {600, 40}), "", kFont, colors::kText);
  details._amountText = &ui.Label("OfflineAmountText", card.transform(),
                                  Place::At({20, 120}, {600, 40}), "", kFont, colors::kGold);
  Button& take = ui.MakeButton(idle_names::kOfflineCollect, card.transform(),
                               Place::At({170, 24}, {300, 84}), colors::kGreen, "COLLECT", 30);
  // The same `Collect` is reached from the closer below, so the reward is taken by one path
  // however the card is left.
  OnClick(take, *k.offline, "Collect", [o = k.offline] { o->Collect(); });
  ClickSound(take, k);
  // Backing out of the card takes the reward, as its only button would: nothing is lost.
  auto& closer = dim.gameObject().AddComponent<CardCloser>();
  closer.onClose.Add(k.offline, "Collect", [o = k.offline] { o->Collect(); });
  dim.gameObject().SetActive(false);
  k.offline->_uiGO = &dim.gameObject();
}

void BuildKeyShortcuts(Scene& s) {
  auto& keys = s.CreateObject("KeyShortcuts").AddComponent<KeyShortcuts>();
  keys._backKeys = {KeyEscape, KeyBack};
  // Finds a button by its object's name and gives null when there is no such object. The
  // `idle_names` constants are thus the link between the builders and the keys: both sides must
  // use the same one.
  auto button = [&s](const char* name) {
    GameObject* o = s.Find(name);
    return o ? o->GetComponent<Button>() : nullptr;
  };
  // The entry is added even if the lookup gave null, unlike the hold below, which is added only
  // when its button exists.
  keys._clicks.push_back({'c', button(idle_names::kCollect)});
  // `'1' + i` gives the keys '1' to '4', so they follow the tab order: 1 opens Balls and 4 opens
  // Prestige.
  for (int i = 0; i < 4; ++i) keys._clicks.push_back({'1' + i, button(idle_names::kTabButtons[i])});
  // Space holds the boost through the same `MyButton` a finger presses, so key and touch share one
  // path to `SpeedUp`.
  if (Button* boost = button(idle_names::kSpeedUp))
    keys._holds.push_back({KeySpace, boost->GetComponent<MyButton>()});
}

}  // namespace brickfield::idle_build
