#include <cmath>
#include <string>

#include "content/idle_builders.h"
#include "framework/input_controls.h"
#include "framework/value_widgets.h"
#include "platform/render.h"

namespace brickfield::idle_build {

using namespace idle_world;
using namespace layout;
namespace colors = ui_colors;

void ClickSound(Button& button, Built& k) {
  OnClick(button, *k.sound, "PlayButton", [snd = k.sound] { snd->PlayButton(); });
}

// Top bar: money, stage, crystals.
void BuildTopBar(UiBuilder& ui, Transform& root, const IdleAssets& a, Built& k) {
  Image& topBar = ui.Panel("TopBar", root, Place::Top(kTopBarH), colors::kPanel, "");
  k.moneyUI = &topBar.gameObject().AddComponent<MoneyUI>();
  MoneyUI& moneyUI = *k.moneyUI;
  moneyUI._money = a.money;
  moneyUI._uncollectedMoney = a.uncollectedMoney;
  moneyUI._crystalls = a.crystalls;
  // Raised above the income per second shown under it.
  ui.Panel("CoinIcon", topBar.transform(), Place::At({16, 62}, {36, 36}), colors::kGold, "circle");
  moneyUI._moneyT = &ui.Label("MoneyText", topBar.transform(), Place::At({60, 58}, {230, 44}), "0",
                              28, colors::kGold, TextAnchor::MiddleLeft);
  ui.Panel("CrystalIcon", topBar.transform(), Place::At({664, 40}, {44, 44}), colors::kCrystal,
           "icon-crystal");
  moneyUI._crystallsT =
      &ui.Label("CrystalsText", topBar.transform(), Place::At({470, 40}, {190, 44}), "0", 28,
                colors::kCrystal, TextAnchor::MiddleRight);
  auto& stageUI = topBar.gameObject().AddComponent<StageUI>();
  Text& stageText = ui.Label("StageText", topBar.transform(), Place::At({300, 40}, {120, 44}), "#0",
                             30, colors::kText);
  stageText.fontStyle = Text::FontStyle::Bold;
  ui.Panel("StageBarBack", topBar.transform(), Place::At({20, 12}, {680, 18}),
           Color::FromBytes(20, 24, 40));
  Image& stageBar =
      ui.Panel("StageBar", topBar.transform(), Place::At({20, 12}, {680, 18}), colors::kGreen);
  stageBar.type = Image::Type::Filled;
  stageBar.fillMethod = Image::FillMethod::Horizontal;
  stageBar.SetFillAmount(0);
  stageUI._indicator = &stageBar;
  stageUI._changeColor = true;
  stageUI._beginColor = colors::kGreen;
  stageUI._endColor = colors::kOrange;
  stageUI._stage = a.stage;
  stageUI._percent = a.stagePercent;
  stageUI._stageT = &stageText;
  k.sets->onChangeColors.Add<&StageUI::SetColors>(&stageUI);
  k.stages->onChangeState.Add<&StageUI::SetPercent>(&stageUI);
}

// Bonus pickups float over the lower part of the field; running bonuses show a chip.
void BuildFieldOverlay(UiBuilder& ui, Transform& root, Built& k) {
  GameObject& fieldUI = ui.Node("FieldOverlay", root,
                                Place::At({kScreenW / 2 - 4.5f * kPixelsPerUnit, kFieldBottomPx},
                                          {9 * kPixelsPerUnit, 8 * kPixelsPerUnit}));
  const Color pickupColors[] = {colors::kCrystal, colors::kGold, colors::kPurple, colors::kBlue};
  const char* pickupCaptions[] = {"+0", "BALL", "x2", "ZZZ"};
  Button* pickups[4] = {};
  for (int i = 0; i < 4; ++i) {
    Button& p = ui.MakeButton(idle_names::kPickups[i], fieldUI.transform(),
                              Place::At({48 + 150.0f * static_cast<float>(i), 40}, {96, 96}),
                              pickupColors[i], pickupCaptions[i], 24, colors::kBackground);
    static_cast<Image*>(p.targetGraphic.get())->sprite = "circle";
    p.gameObject().SetActive(false);
    ClickSound(p, k);
    pickups[i] = &p;
  }
  k.crystal->_bonusGO = &pickups[0]->gameObject();
  k.crystal->_countText = UiBuilder::Caption(*pickups[0]);
  OnClick(*pickups[0], *k.crystal, "Apply", [x = k.crystal] { x->Apply(); });
  k.ballBonus->_bonusGO = &pickups[1]->gameObject();
  OnClick(*pickups[1], *k.ballBonus, "Apply", [x = k.ballBonus] { x->Apply(); });
  k.doubleBonus->_bonusGO = &pickups[2]->gameObject();
  OnClick(*pickups[2], *k.doubleBonus, "Apply", [x = k.doubleBonus] { x->Apply(); });
  k.afkBonus->_bonusGO = &pickups[3]->gameObject();
  OnClick(*pickups[3], *k.afkBonus, "Apply", [x = k.afkBonus] { x->Apply(); });
  auto chip = [&](const char* name, float x, Color color, const char* title) -> Text& {
    Image& panel = ui.Panel(name, fieldUI.transform(),
                            Place::At({x, 8 * kPixelsPerUnit - 52}, {150, 44}), color);
    ui.Label(std::string(name) + "Title", panel.transform(), Place::At({8, 0}, {70, 44}), title, 18,
             colors::kBackground, TextAnchor::MiddleLeft)
        .fontStyle = Text::FontStyle::Bold;
    Text& rest =
        ui.Label(std::string(name) + "Time", panel.transform(), Place::At({70, 0}, {74, 44}), "",
                 18, colors::kBackground, TextAnchor::MiddleRight);
    panel.gameObject().SetActive(false);
    return rest;
  };
  k.ballBonus->_restTimeText = &chip("BallBonusPanel", 8, colors::kGold, "BALL");
  k.ballBonus->_UIGO = &k.ballBonus->_restTimeText->transform().parent()->gameObject();
  k.doubleBonus->_restTimeText = &chip("DoubleBonusPanel", 490, colors::kPurple, "x2");
  k.doubleBonus->_UIGO = &k.doubleBonus->_restTimeText->transform().parent()->gameObject();
}

// Collect and boost, between the field and the panels.
void BuildCollectBar(UiBuilder& ui, Transform& root, Built& k) {
  Button& collect = ui.MakeButton(idle_names::kCollect, root,
                                  Place::At({16, kPanelH + 4}, {470, kCollectBarH - 8}),
                                  colors::kGreen, "collect \n0", 22);
  k.moneyUI->_collectB = &collect;
  k.moneyUI->_uncollectedMoneyT = UiBuilder::Caption(collect);
  OnClick(collect, *k.money, "CollectMoney", [m = k.money] { m->CollectMoney(); });
  ClickSound(collect, k);
  Button& boost = ui.MakeButton(idle_names::kSpeedUp, root,
                                Place::At({500, kPanelH + 4}, {204, kCollectBarH - 8}),
                                colors::kOrange, "BOOST\nhold", 20);
  auto& hold = boost.gameObject().AddComponent<MyButton>();
  hold.onPress.Add(k.arrows, "SpeedUp", [ar = k.arrows] { ar->SpeedUp(); });
}

// The panels: four pages over a tab bar.
void BuildPanels(UiBuilder& ui, Transform& root, Built& k) {
  Image& panel = ui.Panel("BottomPanel", root, Place::Bottom(kPanelH), colors::kPanel, "");
  auto& tabs = panel.gameObject().AddComponent<Tabs>();
  const Place pagePlace = Place::At({0, kPageBottom}, {kPageW, kPageH});
  const char* pageNames[] = {"BallsPage", "ShopPage", "BoostsPage", "PrestigePage"};
  const char* tabCaptions[] = {"Balls", "Shop", "Boosts", "Prestige"};
  GameObject** pages = k.pages;
  for (int i = 0; i < 4; ++i) {
    pages[i] = &ui.Node(pageNames[i], panel.transform(), pagePlace);
    // Pages after the first wake when first shown, after the logic has filled them.
    if (i > 0) pages[i]->SetActive(false);
    Button& tb =
        ui.MakeButton(idle_names::kTabButtons[i], panel.transform(),
                      Place::At({4 + 179.0f * static_cast<float>(i), 4}, {175, kTabBarH - 8}),
                      colors::kRow, tabCaptions[i], 22);
    Image& marker = ui.Panel(std::string(idle_names::kTabButtons[i]) + "Marker", tb.transform(),
                             Place::At({12, 2}, {151, 6}), colors::kGold, "");
    marker.SetEnabled(i == 0);
    auto& tab = tb.gameObject().AddComponent<Tab>();
    tab._image = &marker;
    tab._content = pages[i];
    tabs._tabs.push_back(&tab);
    OnClick(tb, tabs, "Switch", [&tabs, i] { tabs.Switch(i); });
    ClickSound(tb, k);
  }
}

// Balls page: one row per tier, tier 1 at the top.
void BuildBallsPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& tiersUI = k.pages[0]->AddComponent<ArrowsTiersUI>();
  tiersUI._tierArrowBases = k.tiers;
  tiersUI._upgrades = k.upgrades;
  k.control->_arrowsTiersUI = &tiersUI;
  const int tierCount = static_cast<int>(k.tiers.size());
  // The purchase-step strip takes the bottom of the page.
  const float rowH = std::floor((kPageH - kBulkBarH) / static_cast<float>(tierCount));
  for (int t = 1; t <= tierCount; ++t) {
    const std::string n = "Tier" + std::to_string(t);
    GameObject& rowO =
        ui.Node(idle_names::TierRow(t), k.pages[0]->transform(),
                Place::At({8, kPageH - rowH * static_cast<float>(t)}, {kPageW - 16, rowH - 4}));
    auto& row = rowO.AddComponent<ArrowsTierUI>();
    row._firstTier = t == 1;
    row._tier = k.tiers[static_cast<std::size_t>(t - 1)];
    row._money = a.money;
    row._bulk = k.bulk;
    Image& content = ui.Panel(n + "Content", rowO.transform(), Place::Fill(), colors::kRow);
    content.gameObject().SetActive(false);
    row._content = &content.gameObject();
    Transform& ct = content.transform();
    const float h = rowH - 4;
    ui.Panel(n + "Icon", ct, Place::At({10, h / 2 - 14}, {28, 28}), TierColor(t), "circle");
    ui.Label(n + "Name", ct, Place::At({44, h / 2}, {90, h / 2}), "Tier " + std::to_string(t), 15,
             colors::kDim, TextAnchor::LowerLeft);
    row._levelT = &ui.Label(n + "Level", ct, Place::At({44, 0}, {100, h / 2}), "level 1", 16,
                            colors::kText, TextAnchor::UpperLeft);
    Text& damageCaption = ui.Label(n + "DamageCaption", ct, Place::At({146, h / 2}, {90, h / 2}),
                                   "damage", 13, colors::kDim, TextAnchor::LowerCenter);
    row._damageT = &ui.Label(n + "Damage", ct, Place::At({146, 0}, {90, h / 2}), "0", 17,
                             colors::kText, TextAnchor::UpperCenter);
    Text& countCaption = ui.Label(n + "CountCaption", ct, Place::At({236, h / 2}, {70, h / 2}),
                                  "balls", 13, colors::kDim, TextAnchor::LowerCenter);
    row._countT = &ui.Label(idle_names::TierCount(t), ct, Place::At({236, 0}, {70, h / 2}), "0", 17,
                            colors::kText, TextAnchor::UpperCenter);
    // The figures stay hidden until the tier first holds a ball.
    row._levelT->gameObject().SetActive(false);
    row._damageT->gameObject().SetActive(false);
    row._countT->gameObject().SetActive(false);
    damageCaption.gameObject().SetActive(false);
    countCaption.gameObject().SetActive(false);
    const Place upgradePlace = Place::At({312, 3}, {186, h - 6});
    const Place addPlace = Place::At({504, 3}, {188, h - 6});
    Button& upgrade = ui.MakeButton(idle_names::TierUpgrade(t), ct, upgradePlace, colors::kBlue,
                                    "level up \n0", 15);
    row._upgradeButton = &upgrade;
    row._priceLevelUpT = UiBuilder::Caption(upgrade);
    upgrade.gameObject().SetActive(false);
    // What the panel does not show itself appears with the figures.
    auto& follow = content.gameObject().AddComponent<ShowWithSource>();
    follow._source = &row._levelT->gameObject();
    follow._targets = {&upgrade.gameObject(), &damageCaption.gameObject(),
                       &countCaption.gameObject()};
    OnClick(upgrade, *k.bulk, "BuyLevels", [b = k.bulk, t] { b->BuyLevels(t); });
    ClickSound(upgrade, k);
    Button& add = ui.MakeButton(idle_names::TierAdd(t), ct, addPlace,
                                t == 1 ? colors::kGreen : colors::kPurple,
                                t == 1 ? "add one \n0" : "merge \n0/10", 15);
    row._addButton = &add;
    row._priceAddT = UiBuilder::Caption(add);
    if (t > 1) {
      // Until the row unlocks, its unlock button takes the merge button's place.
      add.gameObject().SetActive(false);
      follow._targets.push_back(&add.gameObject());
    }
    if (t == 1)
      OnClick(add, *k.bulk, "BuyBalls", [b = k.bulk] { b->BuyBalls(1); });
    else
      OnClick(add, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
    ClickSound(add, k);
    // Drawn over the merge button while the row is locked.
    Button& unlock =
        ui.MakeButton(idle_names::TierUnlock(t), ct, addPlace, colors::kPurple, "merge \n0/10", 15);
    row._unlockButton = &unlock;
    row._unlockT = UiBuilder::Caption(unlock);
    unlock.interactable = false;
    if (t > 1) {
      OnClick(unlock, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
      OnClick(unlock, row, "Merge", [r = &row] { r->Merge(); });
    }
    ClickSound(unlock, k);
    tiersUI._tiersUI.push_back(&row);
  }
}

// Shop page: the queue of offers; only the head can be bought.
void BuildShopPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& upgradesUI = k.pages[1]->AddComponent<UpgradesUI>();
  upgradesUI._upgrades = k.upgrades;
  upgradesUI._money = a.money;
  k.upgrades->onUpdate.Add<&UpgradesUI::UpdateData>(&upgradesUI);
  const float slotH = std::floor(kPageH / kShopSlots);
  for (int i = 0; i < kShopSlots; ++i) {
    const std::string n = "ShopSlot" + std::to_string(i + 1);
    GameObject& slotO = ui.Node(
        n, k.pages[1]->transform(),
        Place::At({8, kPageH - slotH * static_cast<float>(i + 1)}, {kPageW - 16, slotH - 6}));
    auto& slot = slotO.AddComponent<UpgradeUI>();
    const float h = slotH - 6;
    ui.Panel(n + "Back", slotO.transform(), Place::Fill(), i == 0 ? colors::kRow : colors::kPanel);
    slot._icoImage = &ui.Panel(n + "Icon", slotO.transform(), Place::At({12, h / 2 - 24}, {48, 48}),
                               colors::kGold, "icon-income");
    slot._nameUpgrade =
        &ui.Label(n + "Name", slotO.transform(), Place::At({72, h / 2}, {380, h / 2}), "", 20,
                  colors::kText, TextAnchor::LowerLeft);
    slot._nameUpgrade->fontStyle = Text::FontStyle::Bold;
    slot._description =
        &ui.Label(n + "Description", slotO.transform(), Place::At({72, 4}, {380, h / 2 - 4}), "",
                  16, colors::kDim, TextAnchor::UpperLeft);
    Button& buy = ui.MakeButton(i == 0 ? idle_names::kShopBuy : n + "Button", slotO.transform(),
                                Place::At({kPageW - 16 - 200, 6}, {188, h - 12}),
                                i == 0 ? colors::kGreen : colors::kRow, "UPGRADE \n0", 16);
    slot._upgradeButton = &buy;
    slot._upgradeButtonT = UiBuilder::Caption(buy);
    if (i == 0) {
      OnClick(buy, *k.upgrades, "Upgrade", [u = k.upgrades] { u->Upgrade(0); });
      ClickSound(buy, k);
    } else {
      // Later offers are shown, not sold: only the head of the queue can be bought.
      buy.interactable = false;
    }
    upgradesUI._upgradesUI.push_back(&slot);
  }
}

// Boosts page: the enhancements bought with crystals.
void BuildBoostsPage(UiBuilder& ui, const IdleAssets& a, Built& k) {
  auto& enhancementsUI = k.pages[2]->AddComponent<EnhancementsUI>();
  k.enhancements->_enhancementsUI = &enhancementsUI;
  const int enhancementCount = static_cast<int>(a.allEnhancements.size());
  const float enH = std::floor(kPageH / static_cast<float>(enhancementCount));
  for (int i = 0; i < enhancementCount; ++i) {
    const std::string n = "Enhancement" + std::to_string(i + 1);
    Image& rowBack =
        ui.Panel(n + "Row", k.pages[2]->transform(),
                 Place::At({8, kPageH - enH * static_cast<float>(i + 1)}, {kPageW - 16, enH - 4}),
                 colors::kRow);
    auto& row = rowBack.gameObject().AddComponent<EnhancementUI>();
    Transform& rt = rowBack.transform();
    const float h = enH - 4;
    row._nameText = &ui.Label(n + "Name", rt, Place::At({12, h / 2}, {250, h / 2}), "", 16,
                              colors::kText, TextAnchor::LowerLeft);
    row._nameText->fontStyle = Text::FontStyle::Bold;
    row._descText = &ui.Label(n + "Desc", rt, Place::At({12, 0}, {300, h / 2}), "", 12,
                              colors::kDim, TextAnchor::UpperLeft);
    row._countText = &ui.Label(n + "Count", rt, Place::At({318, h / 2}, {100, h / 2}), "", 17,
                               colors::kGold, TextAnchor::LowerCenter);
    row._countProgressText = &ui.Label(n + "Progress", rt, Place::At({418, h / 2}, {100, h / 2}),
                                       "0/0", 14, colors::kDim, TextAnchor::LowerCenter);
    ui.Panel(n + "BarBack", rt, Place::At({328, 8}, {180, 10}), Color::FromBytes(20, 24, 40));
    Image& bar = ui.Panel(n + "Bar", rt, Place::At({328, 8}, {180, 10}), colors::kCrystal);
    bar.type = Image::Type::Filled;
    bar.SetFillAmount(0);
    auto& imageBar = bar.gameObject().AddComponent<ImageBar>();
    imageBar._image = &bar;
    row._imageBar = &imageBar;
    Button& buy =
        ui.MakeButton(idle_names::EnhancementBuy(i), rt,
                      Place::At({kPageW - 16 - 168, 2}, {156, h - 4}), colors::kBlue, "", 16);
    row._buyButton = &buy;
    GameObject& info = ui.Node(n + "Info", buy.transform(), Place::Fill());
    ui.Panel(n + "Gem", info.transform(), Place::At({12, (h - 4) / 2 - 11}, {22, 22}),
             colors::kCrystal, "icon-crystal");
    row._priceText = &ui.Label(idle_names::EnhancementPrice(i), info.transform(),
                               Place::At({36, 0}, {110, h - 4}), "0", 18, colors::kText);
    row._buttonInfoGO = &info;
    Text& maxT = ui.Label(n + "Max", buy.transform(), Place::Fill(), "MAX", 18, colors::kGold);
    maxT.fontStyle = Text::FontStyle::Bold;
    maxT.gameObject().SetActive(false);
    row._buttonMaxGO = &maxT.gameObject();
    OnClick(buy, *k.enhancements, "Upgrade", [en = k.enhancements, i] { en->Upgrade(i); });
    ClickSound(buy, k);
    enhancementsUI._enhancementUIs.push_back(&row);
  }
}

// Prestige page.
void BuildPrestigePage(UiBuilder& ui, Built& k) {
  Transform& pt = k.pages[3]->transform();
  Prestige& p = *k.prestige;
  Text& title = ui.Label("PrestigeTitle", pt, Place::At({20, kPageH - 56}, {680, 48}), "Prestige",
                         30, colors::kGold);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("PrestigeHint", pt, Place::At({20, kPageH - 96}, {680, 36}),
           "Cash in 10 or more sparks for a permanent damage bonus. The run starts over.", 15,
           colors::kDim);
  auto stat = [&](const char* name, float y, const char* caption) -> Text& {
    ui.Label(std::string(name) + "Caption", pt, Place::At({60, y}, {360, 36}), caption, 20,
             colors::kText, TextAnchor::MiddleLeft);
    return ui.Label(name, pt, Place::At({420, y}, {240, 36}), "0", 22, colors::kGold,
                    TextAnchor::MiddleRight);
  };
  p._uncollectedText = &stat("SparksText", kPageH - 144, "Sparks this run");
  p._currentBonus = &stat("BonusText", kPageH - 184, "Damage bonus");
  p._collectedSparks = &stat("CashedInText", kPageH - 224, "Sparks cashed in");
  ui.Panel("SparkBarBack", pt, Place::At({60, kPageH - 250}, {600, 14}),
           Color::FromBytes(20, 24, 40));
  Image& sparkBar =
      ui.Panel("SparkBar", pt, Place::At({60, kPageH - 250}, {600, 14}), colors::kOrange);
  sparkBar.type = Image::Type::Filled;
  sparkBar.SetFillAmount(0);
  auto& sparkProgress = sparkBar.gameObject().AddComponent<ImageBar>();
  sparkProgress._image = &sparkBar;
  p.onChangePercent.Add<&ImageBar::SetPercent>(&sparkProgress);
  p._waitMessageGO = &ui.Label("PrestigeWait", pt, Place::At({20, 92}, {680, 32}),
                               "Gather 10 sparks to prestige", 18, colors::kDim)
                          .gameObject();
  p._readyMessageGO = &ui.Label("PrestigeReady", pt, Place::At({20, 92}, {680, 32}),
                                "Ready! Start over stronger", 18, colors::kGreen)
                           .gameObject();
  p._readyMessageGO->SetActive(false);
  Button& reset = ui.MakeButton(idle_names::kPrestige, pt, Place::At({160, 14}, {400, 70}),
                                colors::kOrange, "PRESTIGE", 28);
  reset.interactable = false;
  p._resetGame = &reset;
  // The run's progress is cleared before the prestige reloads the scene.
  OnClick(reset, *k.runReset, "ResetRun", [r = k.runReset] { r->ResetRun(); });
  OnClick(reset, p, "ResetGame", [pp = &p] { pp->ResetGame(); });
  OnClick(reset, *k.sound, "EndGame", [snd = k.sound] { snd->EndGame(); });
}

// The offline reward: a card over everything, shown when there is a reward.
void BuildOfflinePanel(UiBuilder& ui, Transform& root, Built& k) {
  Image& dim = ui.Panel(idle_names::kOfflinePanel, root, Place::Fill(), Color{0, 0, 0, 0.6f}, "");
  Image& card = ui.Panel("OfflineCard", dim.transform(),
                         Place::At({60, kScreenH / 2 - 180}, {600, 360}), colors::kPanel);
  Text& title = ui.Label("OfflineTitle", card.transform(), Place::At({20, 280}, {560, 60}),
                         "Welcome back!", 34, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("OfflineHint", card.transform(), Place::At({20, 240}, {560, 36}),
           "Your balls kept breaking bricks while you were away", 17, colors::kDim);
  ui.Panel("OfflineCoin", card.transform(), Place::At({150, 160}, {56, 56}), colors::kGold,
           "circle");
  k.offline->_moneyText =
      &ui.Label("OfflineRewardText", card.transform(), Place::At({216, 150}, {300, 76}), "0", 44,
                colors::kGold, TextAnchor::MiddleLeft);
  Button& take = ui.MakeButton(idle_names::kOfflineCollect, card.transform(),
                               Place::At({150, 30}, {300, 80}), colors::kGreen, "COLLECT", 28);
  OnClick(take, *k.offline, "Collect", [o = k.offline] { o->Collect(); });
  ClickSound(take, k);
  dim.gameObject().SetActive(false);
  k.offline->_uiGO = &dim.gameObject();
}

}  // namespace brickfield::idle_build
