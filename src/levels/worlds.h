#pragma once

#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Button;
class Game;
class GameState;
class IntData;
class LvlSlotUI;
class Text;

/// A world's saved state: open or not, the highest open level and the best rating of every
/// level, under the asset's name followed by "state", "maxLvl" and "stars".
class WorldData : public Asset {
 public:
  /// Best rating by level (index level - 1); its configured length is one entry per level.
  std::vector<int> _stars;
  bool _worldIsOpen = false;
  /// Open from the first start.
  bool _alwaysOpen = false;
  /// Stars needed to open the world.
  int _priceUnlock = 0;
  int _maxLevel = 1;
  /// The save identifier built last.
  std::string _curIdentifier;

  int PriceUnlock() const { return _priceUnlock; }
  int MaxLevel() const { return _maxLevel; }
  bool WorldIsOpen() const { return _worldIsOpen; }
  const std::vector<int>& Stars() const { return _stars; }

  /// Missing values take: open when always open, highest level 1, every rating 0.
  void LoadData();
  void SaveData();
  void OpenWorld();
  void IncreaseMax();
  /// Keeps a better rating for level `index` (from 1) and returns the gain; 0 otherwise.
  int UpdateStars(int index, int newStars);

 private:
  const std::string& Identifier(const char* suffix);
  void SaveState();
  void SaveMaxLvl();
  void SaveStars();
};

/// One world of the level mode: its levels, their reference times and rewards, and the
/// thresholds that turn a run into star ratings. It loads the current level, books the
/// rewards and opens levels one after the other.
class World : public Component {
 public:
  /// The world's number, from 1.
  int _index = 0;
  WorldData* _wData = nullptr;
  /// The state that prepares a level.
  GameState* _gamePrepare = nullptr;
  IntData* _money = nullptr;
  /// Spendable stars.
  IntData* _stars = nullptr;
  /// Stars ever earned.
  IntData* _allStars = nullptr;
  IntData* _curWorld = nullptr;
  /// The current level within the current world, from 1.
  IntData* _curLevel = nullptr;
  /// Time factors of the reference time for 4, 3 and 2 stars (growing).
  float _niceTimeFactor = 0;
  float _goodTimeFactor = 0;
  float _badTimeFactor = 0;
  /// Damage thresholds in percent for 4, 3 and 2 stars (growing).
  float _niceDamagePercent = 0;
  float _goodDamagePercent = 0;
  float _badDamagePercent = 0;
  /// Seconds, by level (index level - 1).
  std::vector<int> _referencesTime;
  /// Base money reward, by level.
  std::vector<int> _rewards;
  /// Level templates, by level; each root carries a Level.
  std::vector<Prefab> _levelsPref;
  /// The live level.
  Ref<GameObject> _curLvlGO;
  Game* _game = nullptr;

  WorldData* WData() const { return _wData; }
  /// Makes a copy of the current level's template and starts it.
  void LoadLastLevel();
  /// Makes `lvlIndex` the current level of this world and switches to the prepare state;
  /// false above the highest open level.
  bool SelectLevel(int lvlIndex);
  /// Opens the world for its price in stars; false with too few stars.
  bool UnlockWorld();
  /// Moves to the next level and opens it; after the last level the last one stays current.
  void NextLevel();
  float GetCountStarsTime(float time) const;
  float GetCountStarsDamage(float percent) const;
  int GetReward(int countStars) const;
  /// Books the stars gained over the level's best rating, and always the money.
  void ApplyRewards(int reward, int stars);

  void Awake() override;

 private:
  int CurLevel() const;
  int LevelCount() const { return static_cast<int>(_levelsPref.size()); }
};

/// The parent of the worlds: loads the current world's current level.
class Worlds : public Component {
 public:
  /// The current world's number, from 1.
  IntData* _curWorld = nullptr;
  std::vector<World*> _worlds;

  void LoadLastLevel();

  void Awake() override;
};

/// One level slot of a world page, with its star icons.
class LvlSlotUI : public Component {
 public:
  GameObject* _openGO = nullptr;
  GameObject* _lockGO = nullptr;
  /// Star icons, in order.
  std::vector<GameObject*> _stars;
  brickfield::Button* _button = nullptr;
  /// The level number shown.
  int _index = 0;
  Text* _text = nullptr;
  /// Star icons shown.
  int _curStars = 0;
  /// Shown open without new stars.
  bool _isOpen = false;

  brickfield::Button* Button() const { return _button; }
  void Init(int index);
  /// Shows the slot open with `countStars` star icons; icons are only ever added.
  void Unlock(int countStars);

 protected:
  void Awake() override;
};

/// One world's page: a lock cover while the world is closed, then the slots of its levels.
class WorldUI : public Component {
 public:
  std::vector<LvlSlotUI*> _lvlSlots;
  World* _world = nullptr;
  /// Shown while the world is closed.
  GameObject* _closeGO = nullptr;
  /// Shown once the world is open.
  GameObject* _slotsGO = nullptr;
  /// Shows the opening price; may be empty.
  Text* _priceUnlock = nullptr;
  /// The highest open level as last shown.
  int _curMaxLevel = 0;

  void TrySelectLevel(int index);
  void TryUnlockWorld();

  void OnEnable() override;
  void Start() override;

 private:
  void RefreshSlots();
  void ShowSlots();
};

/// Kept for configuration; no behaviour.
/// The shipped content does not place it.
class WorldsUI : public Component {
 public:
  std::string _desc;
  std::vector<WorldUI*> _worlds;

  void InitSlots(int maxOpen) { (void)maxOpen; }
};

}  // namespace brickfield
