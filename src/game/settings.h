#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/color.h"
#include "platform/object.h"

namespace brickfield {

class BoolData;
class Button;
class FloatData;
class Image;
class IntData;
class PrefStore;
class SavedRanges;
class Text;

/// The player's choice to let the drawing rest at half rate after a while without input; on
/// unless the key says otherwise. The front ends read it from the store, so the mode without
/// the switch follows the other's choice.
inline constexpr const char* kBatterySaverKey = "SettingBatterySaver";
bool BatterySaverOn(const PrefStore& prefs);

/// A line for the settings page that outlives the scene: an import reloads the scene and
/// the new page tells the player how it went.
class SettingsNotice : public Asset {
 public:
  std::string text;
};

/// Switches the engine's effect sounds and music by the player's settings when the scene
/// wakes and whenever they change. Without the flags (the level mode) it reads the same
/// keys from the preference store: both modes share the data folder.
class AudioSettings : public Component {
 public:
  BoolData* _sound = nullptr;
  BoolData* _music = nullptr;
  /// The keys read when there are no flags.
  std::string _soundKey = "SettingSound";
  std::string _musicKey = "SettingMusic";

  void Apply();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Changed(bool);
};

/// The settings page: sound, music, reduce effects, the battery saver, the notation of amounts and
/// the save backup (copy to and paste from the clipboard, or a file in the data folder). Closed by
/// default; everything the player changes is saved under its own key at once.
class SettingsPage : public Component {
 public:
  /// The overlay shown while the page is open.
  GameObject* _pageGO = nullptr;
  BoolData* _sound = nullptr;
  BoolData* _music = nullptr;
  BoolData* _reduceEffects = nullptr;
  BoolData* _batterySaver = nullptr;
  IntData* _notation = nullptr;
  SettingsNotice* _notice = nullptr;
  /// What an import is checked against, the same ranges as --import-save's; when they
  /// could not be read, `_rangesProblem` says why and no paste is taken.
  const SavedRanges* _ranges = nullptr;
  std::string _rangesProblem;
  /// Saved before an export or an import, as a pause saves them.
  FloatData* _uncollectedMoney = nullptr;
  Button* _soundB = nullptr;
  Button* _musicB = nullptr;
  Button* _reduceEffectsB = nullptr;
  Button* _batterySaverB = nullptr;
  /// One button per notation, in the order of Notation.
  std::vector<Button*> _notationBs;
  /// The fill of the chosen notation's button, and of the others.
  Color _chosenColor;
  Color _otherColor;
  /// The fill of a switch that is on; one that is off takes _otherColor.
  Color _onColor;
  Text* _notationName = nullptr;
  /// "Save to a file", and "Load from a file" beside it where the front end takes files
  /// from the player (PlayerFiles); without that the save button takes the whole row.
  Button* _saveFileB = nullptr;
  Button* _loadFileB = nullptr;
  /// Where the save is kept and how safe it is there (PlayerFiles::StorageNote).
  Text* _storageNote = nullptr;
  /// Tells how the last backup action went, in lines of at most kMessageWidth characters.
  Text* _message = nullptr;
  static constexpr std::size_t kMessageWidth = 34;
  /// Texts that show amounts write them again when the notation changes.
  Callback<> onNotationChanged;

  void Open();
  void Close();
  bool isOpen() const;
  void ToggleSound();
  void ToggleMusic();
  void ToggleReduceEffects();
  void ToggleBatterySaver();
  void SetNotation(int notation);
  /// The whole save as text on the clipboard, the format of --export-save.
  void CopySave();
  /// Checks the clipboard's text in full; a text that is refused changes nothing. One that
  /// passes replaces the stores (the current save kept as a backup beside it) and the scene
  /// starts over from them.
  void PasteSave();
  /// The same document as a new file "backup-<UTC stamp>.json" in the data folder, handed
  /// to the player where the front end does that (a browser's download).
  void SaveToFile();
  /// Asks the front end for a save file (a browser's file picker); ImportSaveText takes it.
  void LoadFromFile();
  /// The second half of PasteSave and LoadFromFile, for a text that arrives later: null or
  /// empty is reported as nothing to import, from `source` ("clipboard", "file").
  void ImportSaveText(const std::optional<std::string>& text, const std::string& source);

  /// The on/off caption of a switch.
  static std::string OnOff(bool on) { return on ? "ON" : "OFF"; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void Show();
  void ShowFileRow();
  void Tell(const std::string& text);
  /// What a pause saves, so an export or the backup of an import holds the latest state.
  void SaveLatest();
  std::filesystem::path DataFolder() const;

  float fileRowWidth_ = 0;
  float messageHeight_ = 0;
};

}  // namespace brickfield
