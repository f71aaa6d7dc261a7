/*
 * Applies the player's sound and music choices to the engine and runs the settings page, which
 * also carries the whole save out and back in. The switches write to shared flag assets;
 * AudioSettings hears of a change through onChanged, while the page redraws itself with Show. Text
 * from the clipboard or from a picked file ends up in ImportSaveText, which checks it before
 * anything is replaced and swaps the stores inside a scene reload. The outcome crosses that reload
 * in the notice asset, and Start of the new page tells it.
 */
#include "game/settings.h"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "framework/data_variables.h"
#include "game/notation.h"
#include "game/offline_reward.h"
#include "platform/clipboard.h"
#include "platform/database.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/player_files.h"
#include "platform/save_transfer.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "platform/utc_stamp.h"

namespace brickfield {

namespace {

// The page's text is never shrunk below its size, and the layout breaks lines only at spaces:
// lines are broken here, long paths after a slash.
std::string BreakLines(const std::string& text, std::size_t width) {
  std::vector<std::string> words;
  // The bound is inclusive so that an empty text still gives one empty word; after the last word
  // `at` is size() + 1, which ends the loop.
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    while (word.size() > width) {
      // Searching from width - 1 leaves room for the slash itself: at width 34 a slash at index 33
      // gives a cut of 34. With no slash, or only a leading one, the word is cut hard at the
      // width.
      std::size_t cut = word.rfind('/', width - 1);
      cut = cut == std::string::npos || cut == 0 ? width : cut + 1;
      words.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    words.push_back(std::move(word));
    at = end + 1;
  }
  std::string out, line;
  for (const std::string& word : words) {
    // The 1 stands for the joining space and is counted even after a slash, where none is added,
    // so a line may break a character early but does not pass the width.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    // A piece cut after a slash goes on with its path, so no space may come between. A hard-cut
    // piece fills its line, and the next one starts a new line.
    if (!line.empty() && line.back() != '/') line += ' ';
    line += word;
  }
  return out + line;
}

}  // namespace

bool BatterySaverOn(const PrefStore& prefs) {
  return !prefs.HasKey(kBatterySaverKey) || prefs.GetInt(kBatterySaverKey) != 0;
}

// ---- AudioSettings

void AudioSettings::Awake() {
  if (_sound) _sound->onChanged.Add<&AudioSettings::Changed>(this);
  if (_music) _music->onChanged.Add<&AudioSettings::Changed>(this);
  // Covers the state the scene starts with; the listeners above cover later changes.
  Apply();
}

// The flags outlive this component, so a listener left on them would be called on a destroyed
// object.
void AudioSettings::OnDestroy() {
  if (_sound) _sound->onChanged.Remove<&AudioSettings::Changed>(this);
  if (_music) _music->onChanged.Remove<&AudioSettings::Changed>(this);
}

// The new value is ignored because Apply reads both switches again, which lets one handler serve
// both flags.
void AudioSettings::Changed(bool) { Apply(); }

void AudioSettings::Apply() {
  const PrefStore& prefs = scene().prefs();
  // A flag wins over the store. Without one, a key that was never written counts as on, and only a
  // stored 0 means off.
  auto read = [&](const BoolData* flag, const std::string& key) {
    if (flag) return flag->Value();
    return !prefs.HasKey(key) || prefs.GetInt(key) != 0;
  };
  Engine::AudioSwitches& on = scene().engine().audioSwitches();
  on.effects = read(_sound, _soundKey);
  on.music = read(_music, _musicKey);
}

// ---- SettingsPage

void SettingsPage::Awake() {
  // The flags outlive the scene; an import may have changed the store under them.
  for (BoolData* flag : {_sound, _music, _reduceEffects, _batterySaver})
    if (flag) flag->LoadData();
  if (_notation) _notation->LoadData();
}

void SettingsPage::Start() {
  Show();
  if (_notice && !_notice->text.empty()) {
    // Open clears the message, so it has to come before Tell. The exchange empties the notice, so
    // the next scene does not tell the same outcome again.
    Open();
    Tell(std::exchange(_notice->text, {}));
  }
}

void SettingsPage::Open() {
  if (!_pageGO) return;
  Show();
  if (_message) _message->text.clear();
  _pageGO->SetActive(true);
}

void SettingsPage::Close() {
  if (_pageGO) _pageGO->SetActive(false);
}

bool SettingsPage::isOpen() const { return _pageGO && _pageGO->activeSelf(); }

void SettingsPage::Show() {
  // Writes only the first direct child that has a Text; labels nested deeper are not searched.
  auto caption = [](Button* b, const std::string& text) {
    if (!b) return;
    for (Transform* child : b->transform().children())
      if (auto* t = child->gameObject().GetComponent<Text>()) {
        t->text = text;
        return;
      }
  };
  auto show = [&](Button* b, const BoolData* flag) {
    if (!b || !flag) return;
    caption(b, OnOff(flag->Value()));
    if (b->targetGraphic) b->targetGraphic->color = flag->Value() ? _onColor : _otherColor;
  };
  ShowFileRow();
  show(_soundB, _sound);
  show(_musicB, _music);
  show(_reduceEffectsB, _reduceEffects);
  show(_batterySaverB, _batterySaver);
  // Without the asset, index 0 is shown as chosen. kNames and _notationBs are both indexed by this
  // value, so their order must follow Notation.
  const int chosen = _notation ? static_cast<int>(NotationFromInt(_notation->Count())) : 0;
  static constexpr const char* kNames[] = {"standard", "short", "scientific", "engineering"};
  if (_notationName) _notationName->text = kNames[chosen];
  for (std::size_t i = 0; i < _notationBs.size(); ++i)
    if (_notationBs[i] && _notationBs[i]->targetGraphic)
      _notationBs[i]->targetGraphic->color =
          static_cast<int>(i) == chosen ? _chosenColor : _otherColor;
}

// Show runs after every change, so the laid-out width and height are remembered the first time (0
// means not yet measured) and the new sizes are derived from them. Measuring afresh would shrink
// the save button and the message again on each call.
void SettingsPage::ShowFileRow() {
  PlayerFiles* files = scene().engine().playerFiles();
  if (_loadFileB && _saveFileB) {
    auto* save = _saveFileB->gameObject().GetComponent<RectTransform>();
    auto* load = _loadFileB->gameObject().GetComponent<RectTransform>();
    if (save && load) {
      // The row was laid out for the save button alone; "Load" takes its right half.
      if (!fileRowWidth_) fileRowWidth_ = save->sizeDelta.x;
      // For a row 206 wide, half is (206 - 6) / 2 = 100, and the load button is placed 106 to the
      // right of the save button's position.
      const float gap = 6;
      const float half = (fileRowWidth_ - gap) / 2;
      save->sizeDelta.x = files ? half : fileRowWidth_;
      load->sizeDelta.x = half;
      load->anchoredPosition.x = save->anchoredPosition.x + half + gap;
    }
    _loadFileB->gameObject().SetActive(files != nullptr);
  }
  if (_storageNote) {
    _storageNote->text = files ? BreakLines(files->StorageNote(), kMessageWidth) : std::string();
    const bool noted = !_storageNote->text.empty();
    _storageNote->gameObject().SetActive(noted);
    // The message keeps the lines below the note.
    auto* note = _storageNote->gameObject().GetComponent<RectTransform>();
    auto* message = _message ? _message->gameObject().GetComponent<RectTransform>() : nullptr;
    if (note && message) {
      if (!messageHeight_) messageHeight_ = message->sizeDelta.y;
      // A message 90 high above a note of 30 keeps 60; with no note it gets its full height back.
      message->sizeDelta.y = noted ? messageHeight_ - note->sizeDelta.y : messageHeight_;
    }
  }
}

void SettingsPage::Tell(const std::string& text) {
  if (_message) _message->text = BreakLines(text, kMessageWidth);
}

// The engine is not touched here: AudioSettings follows the flag, and Show only redraws the page.
void SettingsPage::ToggleSound() {
  if (_sound) _sound->SetValue(!_sound->Value());
  Show();
}

void SettingsPage::ToggleMusic() {
  if (_music) _music->SetValue(!_music->Value());
  Show();
}

void SettingsPage::ToggleReduceEffects() {
  if (_reduceEffects) _reduceEffects->SetValue(!_reduceEffects->Value());
  Show();
}

void SettingsPage::ToggleBatterySaver() {
  if (_batterySaver) _batterySaver->SetValue(!_batterySaver->Value());
  Show();
}

// The number goes through NotationFromInt before it is stored, and it is stored before the event
// is raised, so listeners that read the notation again find the new one.
void SettingsPage::SetNotation(int notation) {
  if (!_notation) return;
  _notation->SetCount(static_cast<int>(NotationFromInt(notation)));
  Show();
  onNotationChanged.Invoke();
}

// Has to run before the stores are exported or backed up. Each part is optional, so a scene
// without an offline reward still saves the money.
void SettingsPage::SaveLatest() {
  if (auto* offline = scene().FindObjectOfType<OfflineReward>()) offline->UpdateTime();
  if (_uncollectedMoney) _uncollectedMoney->ForceSaveState();
}

// A database held in memory has no folder; the empty path makes SaveToFile refuse.
std::filesystem::path SettingsPage::DataFolder() const {
  const std::filesystem::path& file = scene().engine().storage().database().file();
  if (file == ":memory:") return {};
  return file.parent_path();
}

void SettingsPage::CopySave() {
  SaveLatest();
  std::string text, problem;
  if (!ExportSaveText(scene().engine().storage(), &text, &problem)) {
    scene().log().Error("cannot copy the save: " + problem);
    Tell("Not copied: " + problem + ".");
    return;
  }
  if (!scene().engine().clipboard().SetText(text)) {
    Tell("Not copied: the clipboard would not take the text.");
    return;
  }
  Tell("Save copied to the clipboard.");
}

void SettingsPage::PasteSave() {
  Clipboard& clipboard = scene().engine().clipboard();
  // True means that the text comes later, through ImportSaveText; otherwise it can be read at
  // once.
  if (clipboard.RequestText()) {
    Tell("Reading the clipboard...");
    return;
  }
  ImportSaveText(clipboard.GetText(), "clipboard");
}

void SettingsPage::LoadFromFile() {
  PlayerFiles* files = scene().engine().playerFiles();
  if (!files) {
    Tell("Not loaded: this game takes no files.");
    return;
  }
  files->Pick();
}

void SettingsPage::ImportSaveText(const std::optional<std::string>& text,
                                  const std::string& source) {
  if (!text || text->empty()) {
    Tell("Not imported: the " + source + " holds no text. Nothing was changed.");
    return;
  }
  // Refused before the text is even parsed, since without ranges nothing could vouch for its
  // values.
  if (!_ranges || !_rangesProblem.empty()) {
    const std::string why =
        _rangesProblem.empty() ? "no ranges to check it against" : _rangesProblem;
    scene().log().Error("a pasted save was refused: " + why);
    Tell("Not imported: " + why + ". Nothing was changed.");
    return;
  }
  std::string problem;
  // Shared ownership lets the reload callback hold the parsed save after this function has
  // returned.
  std::shared_ptr<const CheckedSave> checked = CheckSaveText(*text, *_ranges, &problem);
  if (!checked) {
    scene().log().Info("a save from the " + source + " was refused: " + problem);
    Tell("Not imported: " + problem + ". Nothing was changed.");
    return;
  }
  // The backup holds what a pause would have saved; the scene is gone before the stores
  // change, so nothing of the old run is written over the new one.
  SaveLatest();
  Engine& engine = scene().engine();
  SettingsNotice* notice = _notice;
  // The callback must not capture `this`, because the page goes with the old scene. That is why
  // the notice is copied to a local and the engine's log is used instead of the scene's.
  engine.ReloadScene([&engine, checked, notice] {
    std::filesystem::path backup;
    std::string why;
    std::string told;
    if (ReplaceStores(engine.storage(), *checked, &backup, &why)) {
      told = "Save imported." +
             (backup.empty() ? std::string()
                             : " The previous one is kept as " + backup.filename().string() + ".");
      engine.log().Info(
          "imported a pasted save" +
          (backup.empty() ? std::string() : "; the previous one is kept as " + backup.string()));
    } else {
      told = "Not imported: " + why + ".";
      engine.log().Error("cannot import a pasted save: " + why);
    }
    // Success and failure both go into the notice, as the page that can show them is yet to be
    // built.
    if (notice) notice->text = told;
  });
}

void SettingsPage::SaveToFile() {
  const std::filesystem::path dir = DataFolder();
  if (dir.empty()) {
    Tell("Not saved: this game keeps no data folder.");
    return;
  }
  const std::string stamp = UtcStampNow();
  std::filesystem::path file;
  std::error_code ec;
  // Saves with the same stamp S become backup-S.json, backup-S-2.json, backup-S-3.json and so on.
  for (int n = 1;; ++n) {
    std::string name = "backup-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    file = dir / name.append(".json");
    // exists() follows links and reports a dangling one as absent, so links are tested separately.
    // An error makes both calls return false, which ends the loop and leaves the path to
    // CheckOutputFile.
    if (!std::filesystem::exists(file, ec) && !std::filesystem::is_symlink(file, ec)) break;
  }
  std::string problem;
  if (!CheckOutputFile(file, dir, &problem)) {
    Tell("Not saved: " + problem + ".");
    return;
  }
  // Waits until the path is accepted, but must come before the export reads the stores.
  SaveLatest();
  if (!ExportSave(scene().engine().storage(), file, scene().log())) {
    Tell("Not saved: " + file.filename().string() + " could not be written in " + dir.string() +
         ".");
    return;
  }
  // The file is already written by now; where the front end hands files over, success is told only
  // once Offer takes it.
  if (PlayerFiles* files = scene().engine().playerFiles()) {
    if (!files->Offer(file)) {
      Tell("Not saved: " + file.filename().string() + " could not be handed over.");
      return;
    }
    Tell("Saved as " + file.filename().string() + " in your downloads.");
    return;
  }
  Tell("Saved as " + file.filename().string() + " in " + dir.string());
}

}  // namespace brickfield
