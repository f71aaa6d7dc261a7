/*
 * Runs the progress of a level mode: which worlds and levels are open, the best rating of each
 * level, and the rewards a run earns. WorldData holds that progress and writes a changed value to
 * the save store at once. World turns a run's time and damage into stars and money, and its
 * methods act on whatever level the shared current-level counter names. Worlds picks the world to
 * load from the current-world counter. WorldUI listens to its slots' buttons, sends the chosen
 * level to World::SelectLevel, and draws the slots from WorldData.
 */
#include "levels/worlds.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "levels/levels.h"
#include "platform/log.h"
#include "platform/stores.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// The entry of a by-level table for level `level` (from 1), if the table has one.
const int* LevelEntry(const std::vector<int>& table, int level) {
  if (level < 1 || static_cast<std::size_t>(level) > table.size()) return nullptr;
  return &table[static_cast<std::size_t>(level - 1)];
}

}  // namespace

// ---- WorldData

const std::string& WorldData::Identifier(const char* suffix) {
  // Every call overwrites the same string, so a returned key is valid only until the next call.
  // LoadData therefore finishes with one key before it builds the next.
  _curIdentifier = name() + suffix;
  return _curIdentifier;
}

void WorldData::LoadData() {
  SaveStore& store = saves();
  const std::string& state = Identifier("state");
  _worldIsOpen = store.Exists(state) ? store.LoadBool(state) : _alwaysOpen;
  const std::string& maxLvl = Identifier("maxLvl");
  _maxLevel = store.Exists(maxLvl) ? store.LoadInt(maxLvl) : 1;
  const std::string& stars = Identifier("stars");
  if (store.Exists(stars)) {
    std::vector<int> loaded = store.LoadIntList(stars);
    // A save from before levels were added keeps its ratings; the new levels start at 0.
    if (loaded.size() < _stars.size()) loaded.resize(_stars.size(), 0);
    // A saved list longer than the configured one is kept whole, so the ratings of surplus levels
    // are not lost.
    _stars = std::move(loaded);
  } else {
    std::fill(_stars.begin(), _stars.end(), 0);
  }
}

void WorldData::SaveData() {
  SaveState();
  SaveMaxLvl();
  SaveStars();
}

void WorldData::OpenWorld() {
  _worldIsOpen = true;
  SaveState();
}

void WorldData::IncreaseMax() {
  ++_maxLevel;
  SaveMaxLvl();
}

// A better rating replaces the old one and is saved; only the difference is returned, so stars are
// not paid twice. With a best of 3, a run of 5 returns 2, and a later run of 4 returns 0.
int WorldData::UpdateStars(int index, int newStars) {
  if (index < 1 || static_cast<std::size_t>(index) > _stars.size()) return 0;
  int& old = _stars[static_cast<std::size_t>(index - 1)];
  if (old >= newStars) return 0;
  const int gain = newStars - old;
  old = newStars;
  SaveStars();
  return gain;
}

void WorldData::SaveState() { saves().Save(Identifier("state"), _worldIsOpen); }
void WorldData::SaveMaxLvl() { saves().Save(Identifier("maxLvl"), _maxLevel); }
void WorldData::SaveStars() { saves().Save(Identifier("stars"), _stars); }

// ---- World

void World::Awake() {
  CheckRequired(*this, "World",
                {{"_wData", _wData},
                 {"_gamePrepare", _gamePrepare},
                 {"_money", _money},
                 {"_stars", _stars},
                 {"_allStars", _allStars},
                 {"_curWorld", _curWorld},
                 {"_curLevel", _curLevel}});
  if (_wData) _wData->LoadData();
  _game = scene().FindObjectOfType<Game>();
}

// Without a counter the world behaves as if level 1 were current.
int World::CurLevel() const { return _curLevel ? _curLevel->Count() : 1; }

void World::LoadLastLevel() {
  const int count = LevelCount();
  if (count == 0) return;
  // Never past the templates: a current level beyond them (a save from a longer world)
  // loads the last one, and the current level follows so that its ratings match.
  const int level = std::clamp(CurLevel(), 1, count);
  if (_curLevel && level != _curLevel->Count()) _curLevel->SetCount(level);
  const Prefab& prefab = _levelsPref[static_cast<std::size_t>(level - 1)];
  if (!prefab) return;
  GameObject& made = scene().Instantiate(prefab);
  _curLvlGO = &made;
  if (auto* live = made.GetComponent<Level>()) live->Init(this);
}

// The counters are set and the live level is cleared before the state changes, so that code run by
// ChangeState already finds the new choice. A refused level leaves everything as it was.
bool World::SelectLevel(int lvlIndex) {
  if (!_wData || lvlIndex > _wData->MaxLevel()) return false;
  if (_curWorld) _curWorld->SetCount(_index);
  if (_curLevel) _curLevel->SetCount(lvlIndex);
  if (auto* live = scene().FindObjectOfType<Level>()) live->ClearLevel();
  if (_game) _game->ChangeState(_gamePrepare);
  return true;
}

// Having exactly the price is enough. Only the spendable stars go down; _allStars keeps its total.
bool World::UnlockWorld() {
  if (!_wData || !_stars) return false;
  const int price = _wData->PriceUnlock();
  if (_stars->Count() < price) return false;
  _wData->OpenWorld();
  _stars->SetCount(_stars->Count() - price);
  return true;
}

void World::NextLevel() {
  int next = CurLevel() + 1;
  // After the last level the last one stays current, to be replayed.
  if (LevelCount() > 0 && next > LevelCount()) next = LevelCount();
  if (_curLevel) _curLevel->SetCount(next);
  // Only finishing the highest open level opens another. With 5 open, going from 2 to 3 changes
  // nothing, while going from 5 to 6 raises the maximum to 6.
  if (_wData && _wData->MaxLevel() < next) _wData->IncreaseMax();
}

// The limits are tested from strictest to loosest and each is exclusive, so the factors must grow
// for every rating to be reachable. With a reference of 60 and a nice factor of 1.5, a time of 59
// gives 5, and 60 up to just under 90 gives 4.
float World::GetCountStarsTime(float time) const {
  const int* reference = LevelEntry(_referencesTime, CurLevel());
  if (!reference) {
    scene().log().Error("No reference time for level " + std::to_string(CurLevel()));
    return 1;
  }
  const float r = static_cast<float>(*reference);
  if (time < r) return 5;
  if (time < _niceTimeFactor * r) return 4;
  if (time < _goodTimeFactor * r) return 3;
  if (time < _badTimeFactor * r) return 2;
  return 1;
}

float World::GetCountStarsDamage(float percent) const {
  // Only a run with no damage at all earns 5; the smallest damage drops it to 4 at best.
  if (percent == 0) return 5;
  if (percent < _niceDamagePercent) return 4;
  if (percent < _goodDamagePercent) return 3;
  if (percent < _badDamagePercent) return 2;
  return 1;
}

// Five stars double the base, three or four pay it, and fewer pay half, rounded toward zero: a
// base of 25 gives 50, 25 or 12.
int World::GetReward(int countStars) const {
  const int* base = LevelEntry(_rewards, CurLevel());
  if (!base) {
    scene().log().Error("No reward for level " + std::to_string(CurLevel()));
    return 0;
  }
  if (countStars >= 5) return 2 * *base;
  if (countStars >= 3) return *base;
  return *base / 2;
}

// Must run before NextLevel, which moves the counter that tells UpdateStars which level was
// played.
void World::ApplyRewards(int reward, int stars) {
  const int gain = _wData ? _wData->UpdateStars(CurLevel(), stars) : 0;
  if (gain > 0) {
    if (_stars) _stars->SetCount(_stars->Count() + gain);
    if (_allStars) _allStars->SetCount(_allStars->Count() + gain);
  }
  // Replaying a level pays every time: the wallet stops at the int's top.
  if (_money) _money->SetCount(SaturatedSum(_money->Count(), reward));
}

// ---- Worlds

void Worlds::Awake() {
  CheckRequired(*this, "Worlds", {{"_curWorld", _curWorld}});
  _worlds = GetComponentsInChildren<World>();
}

void Worlds::LoadLastLevel() {
  if (!_curWorld) return;
  // The counter is used as a position among the children, while SelectLevel fills it with
  // World::_index, so the two numberings must agree: world 3 has to be the third child.
  const int index = _curWorld->Count() - 1;
  if (index < 0 || static_cast<std::size_t>(index) >= _worlds.size()) {
    scene().log().Error("No world " + std::to_string(_curWorld->Count()));
    return;
  }
  if (World* world = _worlds[static_cast<std::size_t>(index)]) world->LoadLastLevel();
}

// ---- LvlSlotUI

void LvlSlotUI::Awake() {
  CheckRequired(
      *this, "LvlSlotUI",
      {{"_openGO", _openGO}, {"_lockGO", _lockGO}, {"_button", _button}, {"_text", _text}});
}

void LvlSlotUI::Init(int index) {
  _index = index;
  if (_text) _text->text = std::to_string(index);
}

void LvlSlotUI::Unlock(int countStars) {
  if (_curStars < countStars) {
    if (_lockGO) _lockGO->SetActive(false);
    if (_openGO) _openGO->SetActive(true);
    // Only the icons between the old and the new count are switched on: going from 1 to 3 shows
    // those at positions 1 and 2. A count beyond the icons is ignored.
    for (int i = std::max(_curStars, 0); i < countStars; ++i)
      if (static_cast<std::size_t>(i) < _stars.size() && _stars[static_cast<std::size_t>(i)])
        _stars[static_cast<std::size_t>(i)]->SetActive(true);
    // An open level without a rating arrives with 0 stars and takes the branch below, which opens
    // the slot without icons, once.
    _curStars = countStars;
  } else if (!_isOpen) {
    if (_lockGO) _lockGO->SetActive(false);
    if (_openGO) _openGO->SetActive(true);
    _isOpen = true;
  }
}

// ---- WorldUI

void WorldUI::OnEnable() {
  if (!_world || !_world->WData()) return;
  _curMaxLevel = _world->WData()->MaxLevel();
  RefreshSlots();
}

void WorldUI::Start() {
  CheckRequired(*this, "WorldUI",
                {{"_world", _world}, {"_closeGO", _closeGO}, {"_slotsGO", _slotsGO}});
  for (std::size_t i = 0; i < _lvlSlots.size(); ++i) {
    LvlSlotUI* slot = _lvlSlots[i];
    // An empty slot still uses up its number, so the slots after it keep their levels.
    if (!slot) continue;
    const int level = static_cast<int>(i) + 1;
    slot->Init(level);
    if (brickfield::Button* button = slot->Button())
      button->onClick.Add(this, "SelectLevel", [this, level] {
        if (_world) _world->SelectLevel(level);
      });
  }
  if (!_world || !_world->WData()) return;
  WorldData& data = *_world->WData();
  // Catches levels opened since OnEnable read the maximum, or all of them if it could not read
  // one.
  if (data.MaxLevel() > _curMaxLevel) {
    _curMaxLevel = data.MaxLevel();
    RefreshSlots();
  }
  if (_priceUnlock) _priceUnlock->text = std::to_string(data.PriceUnlock());
  if (data.WorldIsOpen()) ShowSlots();
}

void WorldUI::RefreshSlots() {
  if (!_world || !_world->WData()) return;
  const std::vector<int>& best = _world->WData()->Stars();
  // Stops at whichever ends first, the open levels or the slots; a level without a stored rating
  // is shown with 0 stars.
  for (int i = 0; i < _curMaxLevel && static_cast<std::size_t>(i) < _lvlSlots.size(); ++i) {
    LvlSlotUI* slot = _lvlSlots[static_cast<std::size_t>(i)];
    if (!slot) continue;
    const int rating =
        static_cast<std::size_t>(i) < best.size() ? best[static_cast<std::size_t>(i)] : 0;
    slot->Unlock(rating);
  }
}

void WorldUI::ShowSlots() {
  if (_closeGO) _closeGO->SetActive(false);
  if (_slotsGO) _slotsGO->SetActive(true);
}

void WorldUI::TrySelectLevel(int index) {
  if (_world) _world->SelectLevel(index);
}

void WorldUI::TryUnlockWorld() {
  if (!_world || !_world->UnlockWorld()) return;
  RefreshSlots();
  ShowSlots();
}

}  // namespace brickfield
