#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "content/idle_achievement_list.h"
#include "content/idle_builders.h"
#include "content/idle_hints.h"
#include "framework/data_variables.h"
#include "game/confirm_offer.h"
#include "game/economy.h"
#include "game/enhancement.h"
#include "game/hints.h"
#include "game/income_rate.h"
#include "game/notation.h"
#include "game/shortcuts.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

namespace {

namespace colors = ui_colors;

// ---- the achievements' catalogue

using idle_achievements::Rule;
using Milestone = idle_achievements::Entry;
using idle_achievements::kStageMilestones;
using idle_achievements::Milestones;

// Turns an entry into a test that can be called later. The closures hold copies of pointers and
// numbers, not the milestone or k, so a temporary Milestone will do. The statistics and tiers in k
// must already be set when this is called, and the objects pointed to must outlive the closures.
std::function<bool()> Condition(const Milestone& milestone, const IdleAssets& a,
                                const idle_build::Built& k) {
  const Statistics* stats = k.statistics;
  switch (milestone.rule) {
    case Rule::FirstBall:
      return [f = a.firstBall] { return f->Value(); };
    case Rule::FirstUpgrade:
      return [f = a.firstUpgrade] { return f->Value(); };
    case Rule::Tier: {
      // Tier numbers start at 1 and the arrays at 0: tier 4 looks at merge[3] and tiers[3], while
      // tier 5 gets a null flag and relies on tiers[4] alone.
      const int t = static_cast<int>(milestone.at);
      // The first merge into tiers 2 to 4 is a milestone of its own; above, a ball held.
      BoolData* merged = t <= 4 ? a.merge[t - 1] : nullptr;
      TierArrowBase* tier = k.tiers[static_cast<std::size_t>(t - 1)];
      return [merged, tier] { return (merged && merged->Value()) || tier->GetCount() > 0; };
    }
    case Rule::StageFlag: {
      // Must keep the order and length of kStageMilestones, since the stored index picks the flag.
      // A stage added there without a flag here would read past the end.
      BoolData* flags[] = {a.level1, a.level5, a.level10, a.level20, a.level50, a.level100};
      return [f = flags[static_cast<std::size_t>(milestone.at)]] { return f->Value(); };
    }
    case Rule::Prestiges: {
      const auto n = static_cast<std::int64_t>(milestone.at);
      return [stats, n, f = a.firstPrestige] {
        // The first-prestige flag also satisfies the "once" entry when the counter is still below
        // 1; the 5 times entry goes by the counter alone.
        return stats->prestiges >= n || (n == 1 && f->Value());
      };
    }
    case Rule::MoneyEarned:
      return [stats, at = milestone.at] { return stats->moneyEarned >= at; };
    case Rule::Blocks:
      return [stats, at = milestone.at] { return static_cast<double>(stats->blocksBroken) >= at; };
  }
  // Reached only with a value outside the cases above. The empty function throws
  // std::bad_function_call when called, so a new Rule needs its own case.
  return {};
}

// The amounts of a progress line, as the player's notation writes them.
std::string ProgressAmount(const Scene& s, double v, double at);
std::string MilestoneAmount(const Scene& s, double at);

// "what now / target". The amounts of earnings and blocks go without the word: their titles
// name it, and the line must fit beside the reward.
std::string ProgressLine(const char* what, const std::string& now, const std::string& target) {
  return std::string(what) + " " + now + " / " + target;
}

std::function<std::string()> Progress(const Milestone& milestone, const IdleAssets& a,
                                      const idle_build::Built& k, const Scene& scene) {
  const Statistics* stats = k.statistics;
  auto count = [](const char* what, auto now, double at) {
    const double held = std::min(static_cast<double>(now), at);
    return ProgressLine(what, std::to_string(static_cast<long long>(held)),
                        std::to_string(static_cast<long long>(at)));
  };
  switch (milestone.rule) {
    case Rule::FirstBall:
      return [f = a.firstBall, count] { return count("balls", f->Value() ? 1 : 0, 1); };
    case Rule::FirstUpgrade:
      return [f = a.firstUpgrade, count] { return count("upgrades", f->Value() ? 1 : 0, 1); };
    case Rule::Tier: {
      std::vector<const TierArrowBase*> tiers(k.tiers.begin(), k.tiers.end());
      // As the condition reads them: the first merge into tiers 2 to 4 is a flag of its own.
      std::vector<const BoolData*> merged(std::begin(a.merge), std::end(a.merge));
      return [tiers, merged, at = milestone.at, count] {
        int reached = 1;
        for (std::size_t i = 0; i < tiers.size(); ++i) {
          const bool mergedInto = i >= 1 && i < merged.size() && merged[i] && merged[i]->Value();
          if (tiers[i]->GetCount() > 0 || mergedInto) reached = static_cast<int>(i) + 1;
        }
        return count("tier", reached, at);
      };
    }
    case Rule::StageFlag: {
      const double at = kStageMilestones[static_cast<std::size_t>(milestone.at)];
      return [stats, at, count] { return count("stage", stats->bestStage, at); };
    }
    case Rule::Prestiges:
      return [stats, at = milestone.at, count] { return count("prestiges", stats->prestiges, at); };
    case Rule::MoneyEarned:
      return [stats, at = milestone.at, s = &scene] {
        return ProgressAmount(*s, stats->moneyEarned, at) + " / " + MilestoneAmount(*s, at);
      };
    case Rule::Blocks:
      return [stats, at = milestone.at, s = &scene] {
        const auto broken = static_cast<double>(stats->blocksBroken);
        return ProgressAmount(*s, broken, at) + " / " + MilestoneAmount(*s, at);
      };
  }
  return {};
}

// ---- interface components of these pages

// Marks the chosen purchase step: a gold button with dark text, the others plain.
class BulkStepUI : public Component {
 public:
  BulkBuy* _bulk = nullptr;
  Button* _buttons[3] = {};

  // Repaints every button it has from the given step, without remembering the previous one. A step
  // that matches none leaves them all plain.
  void Show(int step) {
    for (int i = 0; i < 3; ++i) {
      if (!_buttons[i]) continue;
      const bool on = bulk_steps::kAll[i] == step;
      // The cast is unchecked, so the target graphic of these buttons has to be an Image.
      static_cast<Image*>(_buttons[i]->targetGraphic.get())->color =
          on ? colors::kGold : colors::kRow;
      if (Text* t = UiBuilder::Caption(*_buttons[i]))
        t->color = on ? colors::kBackground : colors::kText;
    }
  }

 protected:
  // Subscribes and then paints the current step by hand, as the event only reports later changes.
  // If _bulk is not set by the time this runs, the strip never subscribes.
  void Start() override {
    if (!_bulk) return;
    _bulk->onChangeStep.Add<&BulkStepUI::Show>(this);
    Show(_bulk->Step());
  }
};

// Refreshes itself when shown and then every `_every` seconds while it stays shown.
class RefreshedWhileShown : public Component {
 public:
  float _every = 0.5f;
  virtual void Refresh() = 0;

 protected:
  // Fills the labels at once, so a reopened page does not show old figures until the first
  // interval has passed.
  void OnEnable() override {
    Refresh();
    since_ = 0;
  }
  void Update() override {
    since_ += scene().time().deltaTime();
    if (since_ < _every) return;
    // The time beyond the interval is dropped, not carried over: with frames of 0.2 s the refresh
    // comes every 0.6 s.
    since_ = 0;
    Refresh();
  }

 private:
  float since_ = 0;
};

// Rewrites its labels while shown, a couple of times a second.
class LiveLabels : public RefreshedWhileShown {
 public:
  std::vector<std::pair<Text*, std::function<std::string()>>> _labels;

  void Refresh() override {
    for (auto& [text, value] : _labels) {
      std::string v = value();
      if (v != text->text) text->text = std::move(v);
    }
  }
};

// The achievement cells: an unlocked one is ticked and gold on a lighter fill; a locked one
// says how far along it is, rewritten while the page shows.
class AchievementsUI : public RefreshedWhileShown {
 public:
  Achievements* _achievements = nullptr;
  std::vector<Image*> _cells;
  std::vector<Text*> _titles;
  /// One per cell; null where a cell has no line.
  std::vector<Text*> _progress;
  Text* _summary = nullptr;

  void Refresh() override {
    if (!_achievements) return;
    const auto& list = _achievements->_list;
    for (std::size_t i = 0; i < list.size() && i < _cells.size(); ++i) {
      const bool on = list[i].unlocked;
      _cells[i]->color = on ? colors::kRow : colors::kBackground;
      _titles[i]->color = on ? colors::kGold : colors::kDim;
      _titles[i]->text = (on ? "\u2713 " : "") + list[i].Title();
      if (i < _progress.size() && _progress[i]) {
        std::string line = on ? std::string() : list[i].Progress();
        if (line != _progress[i]->text) _progress[i]->text = std::move(line);
      }
    }
    if (_summary)
      _summary->text = std::to_string(_achievements->UnlockedCount()) + " of " +
                       std::to_string(list.size()) + " unlocked";
  }
};

// As the collect button and the prices write amounts, in the player's notation; a total
// past the floats' range is still written as a number.
std::string Amount(const Scene& s, double v) {
  return FormatTotal(RoundHalfEven(v, 1), NotationOf(s), s.culture(), true);
}

// Short, as the milestone it climbs toward, in whole units (the line shares its cell with
// the reward); written as the milestone once there.
std::string ProgressAmount(const Scene& s, double v, double at) {
  if (v >= at) return MilestoneAmount(s, at);
  return NumberConverter::ConvertShort(s, static_cast<float>(std::floor(v)));
}

// A milestone's round amount as a player reads it. The game's own rows are strict, so 10^9
// itself reads "1000M"; the next float up reads "1B", which is what the milestone means.
std::string MilestoneAmount(const Scene& s, double at) {
  return NumberConverter::ConvertShort(
      s, std::nextafter(static_cast<float>(at), std::numeric_limits<float>::infinity()));
}

// As the top bar writes the stage (and formatted in one go for the same reason).
std::string StageText(int stage) {
  char label[16];
  std::snprintf(label, sizeof label, "#%d", stage);
  return label;
}

// Drops fractions of a second, and drops the seconds too from one hour up: 125.9 gives "2 min 05
// s" and 3725 gives "1 h 02 min". Hours do not roll over into days.
std::string Duration(double seconds) {
  const auto total = static_cast<long long>(seconds);
  const long long h = total / 3600, m = total / 60 % 60, sec = total % 60;
  char text[48];
  if (h > 0)
    std::snprintf(text, sizeof text, "%lld h %02lld min", h, m);
  else
    std::snprintf(text, sizeof text, "%lld min %02lld s", m, sec);
  return text;
}

}  // namespace

namespace idle_build {

using namespace layout;

void BuildProgress(Scene& s, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  GameObject& o = s.CreateObject("Progress");
  k.bulk = &o.AddComponent<BulkBuy>();
  k.bulk->_arrows = k.arrows;
  k.statistics = &o.AddComponent<Statistics>();
  k.statistics->_arrows = k.arrows;
  k.statistics->_sets = k.sets;
  k.statistics->_stage = a.stage;
  k.achievements = &o.AddComponent<Achievements>();
  k.achievements->_sessionStarts = a.achievementSessionStarts;
  k.achievements->_money = k.money;
  for (const Milestone& milestone : Milestones(k.tiers.size())) {
    Achievement entry{milestone.id, milestone.title, Condition(milestone, a, k)};
    if (auto it = c.balance.achievementRewards.find(milestone.id);
        it != c.balance.achievementRewards.end())
      entry.reward = it->second;
    entry.progress = Progress(milestone, a, k, s);
    if (!milestone.before.empty())
      entry.caption = [scene = &s, m = milestone] {
        return m.before + MilestoneAmount(*scene, m.at) + m.after;
      };
    k.achievements->_list.push_back(std::move(entry));
  }
}

void BuildBulkBar(UiBuilder& ui, Built& k) {
  // The tier rows fill the page; the strip sits in the band between the collect and boost
  // buttons, as a child of the balls page so that it shows with it.
  Transform& page = k.pages[0]->transform();
  // The width is three buttons and the two 6-unit gaps between them: with a step width of 100 the
  // buttons start at 0, 106 and 212 and the bar is 312 wide.
  GameObject& bar = ui.Node("BulkBar", page,
                            Place::At({kBulkBarX, kPanelH + 4 - kPageBottom},
                                      {3 * kBulkStepW + 2 * 6, kCollectBarH - 8}));
  auto& stepUI = bar.AddComponent<BulkStepUI>();
  stepUI._bulk = k.bulk;
  const char* captions[] = {"x1", "x10", "max"};
  // The names, the captions and bulk_steps::kAll are matched by index, so a change of order in one
  // has to be made in all three.
  for (int i = 0; i < 3; ++i) {
    Button& b = ui.MakeButton(
        idle_names::kBulkSteps[i], bar.transform(),
        Place::At({(kBulkStepW + 6) * static_cast<float>(i), 0}, {kBulkStepW, kCollectBarH - 8}),
        colors::kRow, captions[i], 28, colors::kText);
    const int step = bulk_steps::kAll[i];
    OnClick(b, *k.bulk, "SetStep", [bb = k.bulk, step] { bb->SetStep(step); });
    ClickSound(b, k);
    stepUI._buttons[i] = &b;
  }
  auto* tiersUI = k.control->_arrowsTiersUI;
  // A new step also has to refresh the tier rows, not just the strip. The pointer is taken now, so
  // k.control and its tiers UI must exist by this point.
  k.bulk->onChangeStep.Add(tiersUI, "UpdateAllArrows",
                           [tiersUI](int) { tiersUI->UpdateAllArrows(); });
}

void BuildProgressTopBar(UiBuilder& ui, Built& k) {
  Transform& topBar = k.moneyUI->transform();
  Text& income = ui.Label(idle_names::kIncome, topBar, Place::At({60, 28}, {272, 34}), "0/s", 28,
                          colors::kDim, TextAnchor::MiddleLeft);
  auto& rate = income.gameObject().AddComponent<IncomeRate>();
  rate._arrows = k.arrows;
  rate._text = &income;

  Button& trophy = ui.MakeButton(idle_names::kTrophy, topBar, Place::At({416, 38}, {80, 56}),
                                 colors::kRow, "", 28);
  // A cup with two handles on a stem and a base, drawn from the renderer's shapes.
  auto part = [&](const char* name, glm::vec2 at, glm::vec2 size, const char* shape) {
    Image& p = ui.Panel(std::string("Trophy") + name, trophy.transform(), Place::At(at, size),
                        colors::kGold, shape);
    p.raycastTarget = false;
  };
  part("HandleLeft", {23, 30}, {12, 14}, "circle");
  part("HandleRight", {45, 30}, {12, 14}, "circle");
  part("Cup", {28, 24}, {24, 22}, "rounded");
  part("Stem", {37, 14}, {6, 12}, "");
  part("Base", {29, 9}, {22, 7}, "rounded");
  // BuildProgressPages, which makes the panel, wires the opening.
  k.trophy = &trophy;
}

namespace {

// Statistics: one row per figure, the name on the left and the value on the right.
void BuildStatisticsPage(UiBuilder& ui, GameObject& page, const IdleAssets& a, Built& k,
                         float headY) {
  Transform& pt = page.transform();
  const Statistics* st = k.statistics;
  const Scene* scene = &page.scene();
  auto& live = page.AddComponent<LiveLabels>();
  const std::pair<const char*, std::function<std::string()>> rows[] = {
      {"Money earned", [=] { return Amount(*scene, st->moneyEarned); }},
      {"Earned this run", [=] { return Amount(*scene, st->moneyEarnedRun); }},
      {"Hits", [=] { return Amount(*scene, static_cast<double>(st->hits)); }},
      {"Blocks broken", [=] { return Amount(*scene, static_cast<double>(st->blocksBroken)); }},
      {"Balls bought", [=] { return Amount(*scene, static_cast<double>(st->ballsBought)); }},
      {"Merges", [=] { return Amount(*scene, static_cast<double>(st->merges)); }},
      {"Play time", [=] { return Duration(st->playSeconds); }},
      {"Time this run", [=] { return Duration(st->runSeconds); }},
      {"Best stage", [=] { return StageText(st->bestStage); }},
      {"Prestiges", [=] { return Amount(*scene, static_cast<double>(st->prestiges)); }},
      {"Sparks ever", [=, sparks = a.allCountSpark] { return Amount(*scene, sparks->Count()); }},
  };
  const char* keys[] = {stat_keys::kMoneyEarned, stat_keys::kMoneyEarnedRun,
                        stat_keys::kHits,        stat_keys::kBlocksBroken,
                        stat_keys::kBallsBought, stat_keys::kMerges,
                        stat_keys::kPlaySeconds, stat_keys::kRunSeconds,
                        stat_keys::kBestStage,   stat_keys::kPrestiges,
                        "StatSparksEver"};
  const float rowH = 76;
  const float top = headY - 28;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const float y = top - rowH * static_cast<float>(i + 1);
    Image& back = ui.Panel(std::string(keys[i]) + "Row", pt, Place::At({0, y}, {648, rowH - 8}),
                           colors::kRow);
    ui.Label(std::string(keys[i]) + "Name", back.transform(), Place::At({16, 0}, {360, rowH - 8}),
             rows[i].first, 28, colors::kText, TextAnchor::MiddleLeft);
    Text& value = ui.Label(idle_names::StatisticValue(keys[i]), back.transform(),
                           Place::At({300, 0}, {332, rowH - 8}), "", 28, colors::kGold,
                           TextAnchor::MiddleRight);
    live._labels.emplace_back(&value, rows[i].second);
  }
}

// Achievements: two columns of cells under a count of those unlocked.
void BuildAchievementsPage(UiBuilder& ui, GameObject& page, Built& k, float headY) {
  Transform& pt = page.transform();
  auto& view = page.AddComponent<AchievementsUI>();
  view._achievements = k.achievements;
  const float top = headY - 28;
  view._summary = &ui.Label("AchievementsSummary", pt, Place::At({0, top - 52}, {648, 48}), "", 28,
                            colors::kDim, TextAnchor::MiddleLeft);
  const auto& list = k.achievements->_list;
  const int rowsPerColumn = static_cast<int>((list.size() + 1) / 2);
  const float cellH = std::floor((top - 60) / static_cast<float>(rowsPerColumn));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int col = static_cast<int>(i) / rowsPerColumn;
    const int row = static_cast<int>(i) % rowsPerColumn;
    const float y = top - 60 - cellH * static_cast<float>(row + 1);
    Image& cell = ui.Panel(idle_names::AchievementCell(list[i].id), pt,
                           Place::At({328.0f * static_cast<float>(col), y}, {320, cellH - 8}),
                           colors::kBackground);
    view._cells.push_back(&cell);
    // The title over the progress line, each in half the cell less a margin.
    const float half = (cellH - 8) / 2;
    view._titles.push_back(&ui.Label("Achievement" + list[i].id + "Title", cell.transform(),
                                     Place::At({14, half - 2}, {300, half}), list[i].Title(), 28,
                                     colors::kDim, TextAnchor::MiddleLeft));
    // The reward at the right end of the progress line, as wide as its digits need.
    const std::string reward = "+" + std::to_string(list[i].reward);
    const float rewardW =
        list[i].reward > 0 ? 30 + 22 * static_cast<float>(reward.size() - 1) + 26 : 0;
    view._progress.push_back(&ui.Label(idle_names::AchievementProgress(list[i].id),
                                       cell.transform(),
                                       Place::At({14, 2}, {300 - rewardW, half - 2}), "", 28,
                                       colors::kDim, TextAnchor::MiddleLeft));
    if (list[i].reward > 0) {
      ui.Label("Achievement" + list[i].id + "Reward", cell.transform(),
               Place::At({314 - rewardW, 2}, {rewardW - 30, half - 2}), reward, 28,
               colors::kCrystal, TextAnchor::MiddleRight);
      Image& icon = ui.Panel("Achievement" + list[i].id + "RewardIcon", cell.transform(),
                             Place::At({288, 2 + (half - 2 - 24) / 2}, {24, 24}), colors::kCrystal,
                             "icon-crystal");
      icon.raycastTarget = false;
    }
  }
  k.achievements->onUnlock.Add(&view, "Refresh", [v = &view](int) { v->Refresh(); });
}

// The banner of unlocks and notes, in the place of the messages: while it shows, the hint
// steps aside. It takes no taps.
void BuildUnlockBanner(UiBuilder& ui, Transform& root, const IdleAssets& a, Built& k) {
  GameObject& host =
      ui.Node("AchievementToastHost", root, FieldPlace(kMessageX, kMessageY, kMessageW, kMessageH));
  auto& toast = host.AddComponent<AchievementToast>();
  toast._achievements = k.achievements;
  if (HintChain* hints = k.hints)
    toast.onShowing.Add(hints, "SetHeld", [hints](bool on) { hints->SetHeld(on); });
  Image& banner =
      ui.Panel(idle_names::kAchievementToast, host.transform(), Place::Fill(), colors::kPanel);
  banner.raycastTarget = false;
  Image& edge = ui.Panel("AchievementToastEdge", banner.transform(),
                         Place::At({0, 0}, {8, kMessageH}), colors::kGold, "");
  edge.raycastTarget = false;
  toast._caption =
      &ui.Label("AchievementToastCaption", banner.transform(),
                Place::At({24, kMessageH / 2}, {kMessageW - 40, kMessageH / 2 - 2}),
                AchievementToast::kUnlockedCaption, 28, colors::kDim, TextAnchor::MiddleLeft);
  toast._text = &ui.Label(idle_names::kAchievementToastText, banner.transform(),
                          Place::At({24, 2}, {kMessageW - 40, kMessageH / 2 - 2}), "", 28,
                          colors::kGold, TextAnchor::MiddleLeft);
  toast._text->fontStyle = Text::FontStyle::Bold;
  toast._banner = &banner.gameObject();

  // Back from time away that paid nothing: why, once.
  auto& note = host.AddComponent<AwayNote>();
  note._offline = k.offline;
  note._toast = &toast;
  const std::string& shift = a.idleGainsDuraction->Name();
  note._caption = "Time away pays nothing yet:";
  note._text = "buy " + shift + " in Crystals";
  banner.gameObject().SetActive(false);
}

}  // namespace

void BuildProgressPages(UiBuilder& ui, Transform& root, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  // After the prestige's own listeners: the run's figures start over with the run.
  k.prestigeOffer->onConfirm.Add(k.statistics, "Prestiged",
                                 [st = k.statistics] { st->Prestiged(); });
  Image& dim = ui.Panel(idle_names::kProgressPanel, root, Place::Fill(), Color{0, 0, 0, 0.6f}, "");
  Image& card =
      ui.Panel("ProgressCard", dim.transform(),
               Place::FromMiddle(Place::At({20, 70}, {680, 1140}), kScreenH), colors::kPanel);
  Transform& ct = card.transform();
  const float headY = 1140 - 88;
  auto& tabs = card.gameObject().AddComponent<Tabs>();
  const char* tabNames[] = {idle_names::kStatisticsTab, idle_names::kAchievementsTab};
  const char* tabCaptions[] = {"Statistics", "Achievements"};
  const char* pageNames[] = {idle_names::kStatisticsPage, idle_names::kAchievementsPage};
  const float tabX[] = {16, 276};
  const float tabW[] = {252, 272};
  GameObject* pages[2] = {};
  for (int i = 0; i < 2; ++i) {
    pages[i] = &ui.Node(pageNames[i], ct, Place::At({16, 16}, {648, headY - 28}));
    if (i > 0) pages[i]->SetActive(false);
    Button& tb = ui.MakeButton(tabNames[i], ct, Place::At({tabX[i], headY}, {tabW[i], 72}),
                               colors::kRow, tabCaptions[i], 28, colors::kText);
    Image& marker = ui.Panel(std::string(tabNames[i]) + "Marker", tb.transform(),
                             Place::At({12, 2}, {tabW[i] - 24, 6}), colors::kGold, "");
    marker.raycastTarget = false;
    marker.SetEnabled(i == 0);
    auto& tab = tb.gameObject().AddComponent<Tab>();
    tab._image = &marker;
    tab._content = pages[i];
    tabs._tabs.push_back(&tab);
    OnClick(tb, tabs, "Switch", [&tabs, i] { tabs.Switch(i); });
    ClickSound(tb, k);
  }
  Button& close = ui.MakeButton(idle_names::kProgressClose, ct, Place::At({556, headY}, {108, 72}),
                                colors::kRow, "Close", 28, colors::kText);
  OnClick(close, dim, "Close", [o = &dim.gameObject()] { o->SetActive(false); });
  ClickSound(close, k);
  dim.gameObject().AddComponent<CardCloser>().onClose.Add(
      &dim, "Close", [o = &dim.gameObject()] { o->SetActive(false); });
  OnClick(*k.trophy, dim, "Open", [o = &dim.gameObject()] { o->SetActive(true); });
  ClickSound(*k.trophy, k);

  BuildStatisticsPage(ui, *pages[0], a, k, headY);
  BuildAchievementsPage(ui, *pages[1], k, headY);
  dim.gameObject().SetActive(false);

  BuildUnlockBanner(ui, root, a, k);
}

}  // namespace idle_build

}  // namespace brickfield
