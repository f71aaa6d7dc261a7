/*
 * Turns the asset folder into a playable idle scene in three stages. Loading reads the balance and
 * layouts, derives the saved-key ranges and synthesises sounds into one IdleContent, reporting
 * unusable files as ContentError. Installing then makes the data assets on an engine and registers
 * a builder that refers to that content, so the content has to stay alive as long as the scene can
 * be built or run. Building creates the world, logic and interface in a fixed order, with each
 * step leaving pointers in a shared Built record for later steps to wire up.
 */
#include "content/idle_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "content/balance_reader.h"
#include "content/idle_builders.h"
#include "content/idle_components.h"
#include "content/idle_saved_ranges.h"
#include "content/level_scene.h"
#include "content/ui_builder.h"
#include "framework/camera.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/health.h"
#include "framework/input_controls.h"
#include "framework/value_widgets.h"
#include "game/analytics_controller.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/bonuses.h"
#include "game/economy.h"
#include "game/enhancement_shop.h"
#include "game/layout_families.h"
#include "game/offline_reward.h"
#include "game/play_field.h"
#include "game/prestige.h"
#include "game/run_start.h"
#include "game/sets.h"
#include "game/stage_health.h"
#include "game/stages.h"
#include "game/statistics.h"
#include "game/tabs_sounds.h"
#include "game/tier_panel.h"
#include "game/upgrade_shop.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

using namespace idle_world;
namespace colors = ui_colors;

// ---- content files

namespace {

// Reads the whole file in binary mode, so line endings reach the parser as they are on disk. A
// file that cannot be opened becomes a ContentError naming its path.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ContentError(file.string() + ": cannot be read (missing or unreadable)");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The grid must fit the field beside the walls, mirrored either way about its centre.
constexpr int kMaxColumns = 9;
constexpr int kMaxRows = 8;

// Gathers the matching file paths, sorts them, then parses and measures each layout. The result is
// in path order, and that order becomes the index of the set templates in BuildPlayField, so
// renaming a file can move a layout to another index. An empty result is an error, because both
// kinds of set need at least one layout.
std::vector<NamedLayout> ReadLayouts(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error_code overload, a folder that cannot be opened sets ec instead of throwing. The
  // loop then has nothing to visit, and the check after it turns ec into a ContentError.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can only match at the start of the name, so this is a
    // "starts with" test: "normal_01.txt" passes for "normal_", while "my_normal_01.txt" does not.
    if (entry.is_regular_file() && name.rfind(prefix, 0) == 0 && entry.path().extension() == ".txt")
      files.push_back(entry.path());
  }
  if (ec) throw ContentError(dir.string() + ": cannot be read (" + ec.message() + ")");
  // Directory iteration has no specified order. Without the sort, layout indexes could differ
  // between machines.
  std::sort(files.begin(), files.end());
  if (files.empty())
    throw ContentError(dir.string() + ": no layout named " + prefix + "*.txt (a set needs one)");
  std::vector<NamedLayout> out;
  for (const auto& file : files) {
    // The layout is named by its file name without the extension: "normal_01.txt" becomes
    // "normal_01". Fields after the layout, such as openFrom, keep their defaults here.
    NamedLayout named{file.stem().string(), {}};
    try {
      named.layout = ParseLayout(ReadText(file), file.string());
    } catch (const LayoutError& e) {
      // Parser errors are rethrown as ContentError, so callers of the loader have one exception
      // type to handle for bad layouts and unreadable files alike.
      throw ContentError(e.what());
    }
    // The limits are inclusive: a 9 x 8 grid is accepted, while 10 columns or 9 rows are refused
    // here at load time rather than showing up as blocks inside the walls.
    if (named.layout.columns > kMaxColumns || named.layout.rows > kMaxRows)
      throw ContentError(file.string() + ": grid is " + std::to_string(named.layout.columns) +
                         " x " + std::to_string(named.layout.rows) + ", the field holds at most " +
                         std::to_string(kMaxColumns) + " x " + std::to_string(kMaxRows));
    out.push_back(std::move(named));
  }
  return out;
}

// A short tone that fades out; `freqs` are played one after another.
std::shared_ptr<const AudioClip> Tone(std::string name, const std::vector<float>& freqs,
                                      float each) {
  // Appends one sine wave per frequency to a single clip. Time restarts at zero for each note, so
  // every note begins at a zero crossing and fades almost to silence before the next, which avoids
  // a click where they join.
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  const int rate = clip->sampleRate;
  // The number of samples in one note, rounded down. A half-second note at 1000 samples a second
  // would have 500, and two frequencies would make a clip of 1000.
  const int n = static_cast<int>(each * static_cast<float>(rate));
  for (float f : freqs)
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(rate);
      // Falls in a straight line from 1 at the first sample to 1/n at the last. The factor 0.3
      // below keeps the peak well under full scale.
      const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      clip->samples.push_back(0.3f * fade * std::sin(2 * std::numbers::pi_v<float> * f * t));
    }
  return clip;
}

}  // namespace

// Later steps use the results of earlier ones: the layout families need the balance and both
// layout lists, and the saved ranges need the balance and the number of bonus layouts. The data
// assets are not made here but in InstallIdleGame, since they need an engine.
std::unique_ptr<IdleContent> LoadIdleContent(const std::filesystem::path& assetsDir,
                                             const std::vector<std::string>& overrides) {
  auto c = std::make_unique<IdleContent>();
  c->assetsDir = assetsDir;
  try {
    c->balance = LoadBalance(assetsDir / "balance.json", overrides);
  } catch (const BalanceError& e) {
    throw ContentError(e.what());
  }
  c->normalLayouts = ReadLayouts(assetsDir / "layouts", "normal_");
  c->bonusLayouts = ReadLayouts(assetsDir / "layouts", "bonus_");
  // Has to follow both ReadLayouts calls and the balance, all of which it takes as arguments.
  c->layoutFamilies = ReadLayoutFamilies(assetsDir / "layouts" / "families.json", c->balance,
                                         c->normalLayouts, c->bonusLayouts);
  c->savedRanges = IdleSavedRanges(c->balance, c->bonusLayouts.size());
  c->transferRanges = c->savedRanges;
  try {
    // A problem with the level mode's content does not stop the idle game from loading. The
    // exception is thrown before Merge runs, so transferRanges keeps just the idle keys, and the
    // stored text reaches the settings page as its reason for refusing save documents.
    c->transferRanges.Merge(LoadLevelSavedRanges(assetsDir));
  } catch (const LevelContentError& e) {
    c->transferRangesProblem = e.what();
  }
  c->buttonClip = Tone("button", {880.0f}, 0.06f);
  // Two rising notes of 0.07 seconds each, 0.14 seconds in all.
  c->openUrlClip = Tone("open_url", {660.0f, 990.0f}, 0.07f);
  // A short soft click; a few pitches a little apart, so a stream of hits does not drone.
  for (float f : {1180.0f, 1250.0f, 1320.0f, 1400.0f})
    c->hitClips.push_back(Tone("hit", {f}, 0.03f));
  MakeIdleSounds(*c);
  return c;
}

// Collects the keys in two groups: prefs, made of the fixed list and one countdown per bonus kind,
// and saves, for the offline reward's two entries. A key that changes by itself but is missing
// here would count as a player's action and bring the commit forward each time it is written.
PassiveKeys IdlePassiveKeys() {
  PassiveKeys keys;
  for (const char* key : {idle_keys::kMoney, idle_keys::kUncollectedMoney,
                          idle_keys::kMoneyPrestige, idle_keys::kStage, idle_keys::kCountSpark,
                          idle_keys::kAllCountSpark, stat_keys::kMoneyEarned,
                          stat_keys::kMoneyEarnedRun, stat_keys::kHits, stat_keys::kBlocksBroken,
                          stat_keys::kBallsBought, stat_keys::kMerges, stat_keys::kPlaySeconds,
                          stat_keys::kRunSeconds, stat_keys::kBestStage, stat_keys::kPrestiges})
    keys.prefs.emplace_back(key);
  // A bonus's countdown; its state changes when a pickup is taken, an action.
  for (const char* bonus : idle_names::kBonusKinds)
    keys.prefs.push_back(std::string(bonus) + "rest");
  // The offline reward's ids belong to the other store, so they go in saves; listing them under
  // prefs would not mark them as passive there.
  keys.saves = {OfflineReward::kAllDamageId, OfflineReward::kDateTimeId};
  return keys;
}

// The installed flag guards just the making of the assets, so one IdleContent gets one set of
// them. The passive keys and the scene registration are applied on every call.
void InstallIdleGame(Engine& engine, IdleContent& content) {
  if (!content.installed) {
    content.assets = MakeIdleAssets(engine.assets(), content.balance);
    content.installed = true;
  }
  engine.storage().SetPassiveKeys(IdlePassiveKeys());
  // The content is captured by reference and read when the scene is built, not now. It must not be
  // destroyed or moved while the engine can still build this scene.
  engine.RegisterScene(kIdleSceneName, [&content](Scene& s) { BuildIdleScene(s, content); });
}

// ---- the scene: world and logic

namespace idle_build {

using namespace layout;

void MakeCamera(Scene& s) {
  GameObject& o = s.CreateObject("MainCamera");
  o.SetTag("MainCamera");
  // The field's centre sits halfway between the top bar and the panels.
  const float fieldCentrePx = (kFieldTopPx + kFieldBottomPx) / 2;
  // Shifts the camera so that world height 0, the field's centre, is drawn at fieldCentrePx
  // measured from the bottom of the screen. For instance, with a screen 1280 high, a centre at 800
  // and 100 pixels per unit, the camera sits at -1.6 and the field appears 160 pixels above the
  // middle.
  o.transform().SetPosition({0.0f, (kScreenH / 2 - fieldCentrePx) / kPixelsPerUnit, -10.0f});
  auto& cam = o.AddComponent<Camera>();
  cam.orthographic = true;
  // The orthographic size is half the visible height in world units: 1280 pixels at 100 per unit
  // would give 6.4. It shares its scale with the position above, so one world unit covers
  // kPixelsPerUnit design pixels.
  cam.orthographicSize = kScreenH / 2 / kPixelsPerUnit;
  cam.backgroundColor = colors::kBackground;
  KeepScreenWidth(cam, kScreenW / kScreenH);
}

void MakeField(Scene& s, const IdleAssets& a) {
  // Balls pass through one another; without this rule they would collide among themselves as well
  // as with the walls.
  s.physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
  GameObject& bg = s.CreateObject("FieldBackground");
  bg.transform().SetPosition({0, 0, 1});
  auto& back = bg.AddComponent<SpriteRenderer>();
  back.size = {2 * kFieldHalf.x, 2 * kFieldHalf.y};
  back.color = kFieldColor;
  back.sortingOrder = -10;

  const float t = kWallThickness;
  const glm::vec2 h{kFieldHalf.x, 4.0f};
  // Makes one wall: a box collider with a sprite of the same size, so what is drawn matches what
  // balls hit. The tag, the layer and the entity type identify it to other code as a wall.
  auto wall = [&](const char* name, glm::vec2 centre, glm::vec2 size) {
    GameObject& o = s.CreateObject(name);
    o.SetTag("Wall");
    o.SetLayer(kWallLayer);
    o.transform().SetPosition(glm::vec3(centre, 0.0f));
    o.AddComponent<BoxCollider2D>(size);
    o.AddComponent<SolidEntity>()._entityType = a.wallKind;
    auto& sprite = o.AddComponent<SpriteRenderer>();
    sprite.size = size;
    sprite.color = Color::FromBytes(58, 68, 110);
    sprite.sortingOrder = -5;
  };
  // Each centre lies half a thickness outside the field, which puts the inner face exactly on the
  // edge. With a half width of 3 and a thickness of 0.5, the left wall is centred at -3.25 and
  // spans -3.5 to -3. The extra 2 * t of length makes the walls overlap at the corners, leaving no
  // gap for a ball.
  wall("WallLeft", {-h.x - t / 2, 0}, {t, 2 * h.y + 2 * t});
  wall("WallRight", {h.x + t / 2, 0}, {t, 2 * h.y + 2 * t});
  wall("WallBottom", {0, -h.y - t / 2}, {2 * h.x + 2 * t, t});
  wall("WallTop", {0, h.y + t / 2}, {2 * h.x + 2 * t, t});
}

// The event system, the game's state machine, analytics and the sounds.
void BuildCore(Scene& s, const IdleContent& c, Built& k) {
  s.CreateObject("EventSystem").AddComponent<EventSystem>();
  {
    GameObject& gameO = s.CreateObject("Game");
    auto& game = gameO.AddComponent<Game>();
    // The Play child is the state the machine starts in, and the only state created here.
    game._startState = &s.CreateObject("Play", &gameO.transform()).AddComponent<GameState>();
  }
  s.CreateObject("AnalyticsController").AddComponent<AnalyticsController>();
  {
    GameObject& o = s.CreateObject("Sound");
    auto& source = o.AddComponent<AudioSource>();
    k.sound = &o.AddComponent<Sound>();
    k.sound->_audioSource = &source;
    k.sound->_playButton = c.buttonClip;
    k.sound->_endGame = c.endGameClip;
    k.sound->_openUrl = c.openUrlClip;
  }
}

// Play field: set health, bonus layouts, stage counting, the spawner.
void BuildPlayField(Scene& s, const IdleContent& c, Built& k) {
  const Balance& b = c.balance;
  const IdleAssets& a = c.assets;
  GameObject& fieldO = s.CreateObject("PlayField");
  auto& healthSet = fieldO.AddComponent<HealthSet>();
  {
    const HealthBalance& h = b.health;
    // Each factor and its Default twin start from the same balance value, so the two agree when
    // the scene begins. A new factor needs both assignments.
    healthSet._factor1 = healthSet._factor1Default = h.factor1;
    healthSet._factor2 = healthSet._factor2Default = h.factor2;
    healthSet._factor3 = healthSet._factor3Default = h.factor3;
    healthSet._factor4 = healthSet._factor4Default = h.factor4;
    healthSet._factor5 = healthSet._factor5Default = h.factor5;
    healthSet._finalFactor = healthSet._finalFactorDefault = h.finalFactor;
    healthSet._bonusMultiple = h.bonusMultiple;
  }
  auto& bonusSets = fieldO.AddComponent<BonusSetsController>();
  for (const NamedLayout& l : c.bonusLayouts) {
    // _bonusSets and _bonusSetsOpenFrom are parallel lists: entry i of one belongs to entry i of
    // the other. Push to both or neither.
    bonusSets._bonusSets.push_back(SetTemplate(b, a, l, a.bonusSet));
    bonusSets._bonusSetsOpenFrom.push_back(l.openFrom);
  }
  bonusSets._saveActivated = true;
  k.stages = &fieldO.AddComponent<Stages>();
  k.stages->_stage = a.stage;
  k.stages->_level1 = a.level1;
  k.stages->_level5 = a.level5;
  k.stages->_level10 = a.level10;
  k.stages->_level20 = a.level20;
  k.stages->_level50 = a.level50;
  k.stages->_level100 = a.level100;
  auto& painter = fieldO.AddComponent<SetPainter>();
  GameObject& spawnerO = s.CreateObject("Spawner", &fieldO.transform());
  spawnerO.transform().SetPosition(kSetOrigin);
  k.sets = &spawnerO.AddComponent<Sets>();
  k.sets->_healthSet = &healthSet;
  for (const NamedLayout& l : c.normalLayouts) {
    // The same pairing as for the bonus sets: template and opening value share an index, in the
    // sorted file order.
    k.sets->_sets.push_back(SetTemplate(b, a, l, a.normalSet));
    k.sets->_setsOpenFrom.push_back(l.openFrom);
  }
  k.sets->_colors = a.palettes;
  k.sets->_stage = a.stage;
  k.sets->_bonusSetsC = &bonusSets;
  // A spawned set is passed on through this event, to the stage counting and the painter here and
  // to the layout families below when there are any.
  k.sets->onSpawnSet.Add<&Stages::StartStage>(k.stages);
  k.sets->onSpawnSet.Add<&SetPainter::Paint>(&painter);
  // Without families the component is not created at all, so code looking for LayoutFamilies must
  // cope with finding none.
  if (!c.layoutFamilies.empty()) {
    auto& families = fieldO.AddComponent<LayoutFamilies>();
    for (const LayoutFamily& f : c.layoutFamilies)
      families._families.push_back({f.name, f.unlockStage, f.armourTier});
    k.sets->onSpawnSet.Add<&LayoutFamilies::Spawned>(&families);
  }
}

// The ball controller and one object per tier.
void BuildBalls(Scene& s, const IdleContent& c, Built& k) {
  const Balance& b = c.balance;
  const IdleAssets& a = c.assets;
  GameObject& arrowsO = s.CreateObject("Arrows");
  k.arrows = &arrowsO.AddComponent<Arrows>();
  {
    Arrows& ar = *k.arrows;
    ar._money = a.money;
    ar._speedUpTime = b.balls.speedUpTime;
    ar._speedUpFactor = b.balls.speedUpFactor;
    ar._uncollectedMoney = a.uncollectedMoney;
    ar._prestigeMoney = a.moneyPrestige;
    ar._factorEarn = a.factorEarn;
    ar._creditsBonus = a.creditsBonus;
    ar._buttonHoldSpeedUp = a.buttonHoldSpeedUp;
    ar._merge1 = a.merge[0];
    ar._merge2 = a.merge[1];
    ar._merge3 = a.merge[2];
    ar._merge4 = a.merge[3];
    ar._firstBall = a.firstBall;
    ar._maxTier = 1;
  }
  for (std::size_t i = 0; i < b.tiers.size(); ++i) {
    // The balance lists tiers from index 0, while tier numbers start at 1: b.tiers[0] is tier 1,
    // on the object named "Tier1".
    const int tier = static_cast<int>(i) + 1;
    GameObject& o = s.CreateObject(idle_names::TierObject(tier), &arrowsO.transform());
    // The first tier has a component type of its own. The cast gives both branches the common base
    // type, so all the setup below is written once for either kind.
    TierArrowBase& t = tier == 1 ? static_cast<TierArrowBase&>(o.AddComponent<TierArrowBegin>())
                                 : o.AddComponent<TierArrow>();
    const TierBalance& tb = b.tiers[i];
    t._maxCount = tb.maxCount;
    t._pref = BallTemplate(b, a, tier, c.effects);
    t._priceAddFactors = tb.priceAdd;
    t._priceUpgradeFactors = tb.priceUpgrade;
    t._addDamageFactors = tb.damage;
    t._factorDamage = a.factorDamage;
    t._factorDamagePrestige = a.factorDamagePrestige;
    t._x2DamageFactor = a.x2DamageFactor;
    t._factorDiscountAdd = a.factorDiscountAdd;
    t._factorDiscountUpgrade = a.factorDiscountUpgrade;
    t._damageBonus = a.damageBonus;
    t._cheapAddSparks = a.cheapAddSparks;
    t._cheapLevelUp = a.cheapLevelUp;
    // Both lists are filled in tier order, so index i holds tier i + 1. RunReset receives k.tiers
    // later, in BuildEconomy.
    k.arrows->_tierArrowBases.push_back(&t);
    k.tiers.push_back(&t);
  }
  // Closes a loop between two builders: the spawner is made in BuildPlayField, before the ball
  // controller exists, so its pointer can be set only now. BuildPlayField must therefore have run,
  // or k.sets would not point at a spawner.
  k.sets->_arrows = k.arrows;
}

// Economy and progression: money, the shop queue, enhancements, prestige, the offline reward.
void BuildEconomy(Scene& s, const IdleContent& c, Built& k) {
  const Balance& b = c.balance;
  const IdleAssets& a = c.assets;
  GameObject& moneyO = s.CreateObject("Money");
  k.money = &moneyO.AddComponent<Money>();
  k.money->_money = a.money;
  k.money->_uncollectedMoney = a.uncollectedMoney;
  k.money->_crystalls = a.crystalls;
  k.money->_reloadSave = b.economy.uncollectedSaveSeconds;

  k.upgrades = &s.CreateObject("Upgrades").AddComponent<Upgrades>();
  k.upgrades->_curIndex = a.upgradesBought;
  // The shop queue, the enhancements and the offline reward all take k.arrows, so BuildBalls has
  // to come before this builder.
  k.upgrades->_arrows = k.arrows;
  k.upgrades->_money = a.money;
  k.upgrades->_types = a.upgradeKinds;
  k.upgrades->_firstUpgrade = a.firstUpgrade;

  k.enhancements = &s.CreateObject("Enhancements").AddComponent<Enhancements>();
  {
    Enhancements& en = *k.enhancements;
    en._allEnhancements = a.allEnhancements;
    en._crystalls = a.crystalls;
    en._arrows = k.arrows;
    en._soulSparksBonusIncrease = a.soulSparksBonusIncrease;
    en._damageBonus = a.damageBonus;
    en._speedBonus = a.speedBonus;
    en._cheapAddSparks = a.cheapAddSparks;
    en._cheapLevelUp = a.cheapLevelUp;
  }

  GameObject& prestigeO = s.CreateObject("Prestige");
  k.prestige = &prestigeO.AddComponent<Prestige>();
  {
    Prestige& p = *k.prestige;
    p._factorDamagePrestige = a.factorDamagePrestige;
    p._moneyPrestige = a.moneyPrestige;
    p._countSpark = a.countSpark;
    p._allCountSpark = a.allCountSpark;
    p.addCountDamage = b.prestige.damagePerSpark;
    p._multiple1 = b.prestige.sparkPriceScale;
    p._multiple2 = b.prestige.sparkPriceExponent;
    p._soulSparksBonusIncrease = a.soulSparksBonusIncrease;
    p._firstPrestige = a.firstPrestige;
  }
  k.runReset = &prestigeO.AddComponent<RunReset>();
  // Keeps a pointer into the content rather than a copy, one more reason the content must outlive
  // the scene.
  k.runReset->_assets = &a;
  k.runReset->_tiers = k.tiers;

  k.offline = &s.CreateObject("OfflineReward").AddComponent<OfflineReward>();
  k.offline->_arrows = k.arrows;
  k.offline->_idleGainsDuraction = a.idleGainsDuraction;
  k.offline->_idleGainIncrease = a.idleGainIncrease;
  k.offline->_idleGainsBonusDuraction = a.idleGainsBonusDuraction;
  k.offline->_money = a.money;
  k.offline->_reloadSave = b.economy.offlineSaveSeconds;
  k.offline->_firstReturnMinutes = static_cast<float>(b.economy.startOfflineMinutes);
}

// Bonuses: the dropper and its four kinds, in the order the drop draws from (the last
// one drops only when it is the only one free).
void BuildBonuses(Scene& s, const IdleContent& c, Built& k) {
  const Balance& b = c.balance;
  const IdleAssets& a = c.assets;
  GameObject& bonusesO = s.CreateObject("Bonuses");
  {
    auto& drops = bonusesO.AddComponent<Bonuses>();
    drops._commonChance = b.bonuses.commonChance;
    drops._correctChance = b.bonuses.correctChance;
    drops._reload = b.bonuses.checkSeconds;
    Transform& parent = bonusesO.transform();
    // The object's name comes from kBonusKinds, and the saved keys are built from it:
    // "CrystallBonus" has its countdown under "CrystallBonusrest". Renaming an entry would cut
    // existing saves off from their state, and reordering the array would swap names between the
    // kinds below.
    k.crystal = &s.CreateObject(idle_names::kBonusKinds[0], &parent).AddComponent<CrystallBonus>();
    // The _duration fields do not share a unit. The balance gives this one and the double bonus in
    // minutes, but the ball bonus in seconds.
    k.crystal->_duration = b.bonuses.crystalPauseMinutes;
    k.crystal->_crystalls = a.crystalls;
    k.crystal->_addCount = b.bonuses.crystalCount;
    k.ballBonus = &s.CreateObject(idle_names::kBonusKinds[1], &parent).AddComponent<BallBonus>();
    k.ballBonus->_duration = b.bonuses.ballSeconds;
    k.ballBonus->_ballPref = BonusBallTemplate(b, a);
    k.ballBonus->_factorDamage = b.bonuses.ballDamageFactor;
    k.ballBonus->_arrows = k.arrows;
    k.doubleBonus = &s.CreateObject(idle_names::kBonusKinds[2], &parent)
                         .AddComponent<DoubleEarnAndDamageBonus>();
    k.doubleBonus->_duration = b.bonuses.doubleMinutes;
    k.doubleBonus->_x2DamageFactor = a.x2DamageFactor;
    k.doubleBonus->_x2EarnFactor = a.x2EarnFactor;
    k.doubleBonus->_arrows = k.arrows;
    // The length of a minute is itself a balance value, kept beside the duration in minutes.
    k.doubleBonus->_durationMinute = b.bonuses.secondsPerMinute;
    k.afkBonus = &s.CreateObject(idle_names::kBonusKinds[3], &parent).AddComponent<AfkEarnBonus>();
    k.afkBonus->_idleGainsBonusDuraction = a.idleGainsBonusDuraction;
    k.afkBonus->_addCount = b.bonuses.offlineMinutes;
  }
}

// Joins the balls, the sets and the shop queue under one controller, so it runs after the builders
// that make them. The interface pointer _arrowsTiersUI is not set here, and the settings page
// tests it before use.
void BuildGameControl(Scene& s, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  k.control = &s.CreateObject("GameControl").AddComponent<GameControl>();
  GameControl& control = *k.control;
  control._arrows = k.arrows;
  control._sets = k.sets;
  control._upgrades = k.upgrades;
  control._stage = a.stage;
}

}  // namespace idle_build

void BuildIdleScene(Scene& s, const IdleContent& c) {
  using namespace idle_build;
  // Lives only for this call. Whatever the running game needs must be copied from it into
  // components or handlers, as the handlers on the settings page do with their pointers.
  Built k;
  // World and logic first: their objects wake before the interface that shows them.
  MakeCamera(s);
  BuildCore(s, c, k);
  MakeField(s, c.assets);
  BuildPlayField(s, c, k);
  BuildBalls(s, c, k);
  BuildEconomy(s, c, k);
  BuildBonuses(s, c, k);
  BuildGameControl(s, c, k);
  BuildProgress(s, c, k);
  BuildGameSounds(s, c, k);

  UiBuilder ui(s);
  // The canvas uses the same design size as the camera, so interface positions in pixels and the
  // field's placement agree.
  Transform& root = ui.ScreenCanvas({layout::kScreenW, layout::kScreenH});
  BuildTopBar(ui, root, c.assets, k);
  BuildFieldOverlay(ui, root, k);
  BuildHitEffects(ui, root, c, k);
  BuildCollectBar(ui, root, k);
  BuildPanels(ui, root, k);
  BuildBallsPage(ui, c.assets, k);
  BuildShopPage(ui, c.assets, k);
  BuildBoostsPage(ui, c.assets, k);
  BuildPrestigePage(ui, k);
  BuildHints(s, ui, root, c, k);
  BuildOfflinePanel(ui, root, k);
  BuildPrestigeConfirm(ui, root, k);
  BuildBulkBar(ui, k);
  BuildProgressTopBar(ui, k);
  BuildProgressPages(ui, root, c, k);
  BuildAutomation(s, c, k);
  // Reads k.moneyUI, k.control, the shop page in k.pages[1] and k.settingsButton to connect its
  // handlers, so it has to follow the builders that fill them. Built earlier, it would skip the
  // optional ones without an error, and a change of notation would leave those amounts in the old
  // form.
  BuildSettingsPage(s, ui, root, c, k);
  BuildKeyShortcuts(s);
}

}  // namespace brickfield
