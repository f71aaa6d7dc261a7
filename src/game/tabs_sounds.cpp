/*
 * Handles tab switching, interface sounds and a save timing run. Start or the first Switch,
 * whichever comes first, runs Init to leave tab 0 alone on screen; from then on Switch hides the
 * current tab before it shows the next. Sound funnels its clips through one Play, and TestSave
 * repeats a write between two readings of the game clock.
 */
#include "game/tabs_sounds.h"

#include <cstddef>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

// ---- Tab, Tabs

void Tab::Awake() { CheckRequired(*this, "Tab", {{"_content", _content}}); }

void Tab::Activate() {
  if (_content) _content->SetActive(true);
  if (_image) _image->SetEnabled(true);
}

void Tab::Deactivate() {
  if (_content) _content->SetActive(false);
  if (_image) _image->SetEnabled(false);
}

void Tabs::Start() {
  if (!_initialized) Init();
}

void Tabs::Init() {
  for (std::size_t i = 1; i < _tabs.size(); ++i)
    if (_tabs[i]) _tabs[i]->Deactivate();
  if (!_tabs.empty() && _tabs[0]) _tabs[0]->Activate();
  _initialized = true;
}

void Tabs::Switch(int index) {
  // A click may arrive before Start. Initialising here hides the other pages first, and keeps a
  // later Start from bringing tab 0 back over the chosen one.
  if (!_initialized) Init();
  // A wrong index from a button's wiring must not leave the panel without a page.
  if (index < 0 || index >= static_cast<int>(_tabs.size())) return;
  // Hiding comes before showing, so switching to the tab already shown ends with it visible.
  if (_curIndex >= 0 && _curIndex < static_cast<int>(_tabs.size()) &&
      _tabs[static_cast<std::size_t>(_curIndex)])
    _tabs[static_cast<std::size_t>(_curIndex)]->Deactivate();
  _curIndex = index;
  if (Tab* tab = _tabs[static_cast<std::size_t>(index)]) tab->Activate();
}

// ---- Sound

void Sound::Awake() { CheckRequired(*this, "Sound", {{"_audioSource", _audioSource}}); }

void Sound::PlayButton() { Play(_playButton); }
void Sound::EndGame() { Play(_endGame); }
void Sound::OpenUrl() { Play(_openUrl); }

void Sound::Play(const std::shared_ptr<const AudioClip>& clip) {
  // A missing clip returns before Stop, so the sound playing goes on.
  if (!_audioSource || !clip) return;
  // The source plays one sound at a time: the one playing is cut off.
  _audioSource->Stop();
  _audioSource->clip = clip;
  _audioSource->Play();
}

// ---- TestSave

void TestSave::Awake() {
  CheckRequired(*this, "TestSave", {{"_testSave", _testSave}});
  if (_testSave) _testSave->LoadData();
}

void TestSave::StartSave() {
  scene().saves().SetBinaryFormat(true);
  const float start = scene().time().time();
  if (_saveInPrefs) {
    for (int i = 0; i < _countSave; ++i) scene().prefs().SetFloat(kTestValueKey, _value);
  } else {
    for (int i = 0; i < _countSave; ++i) {
      if (_testSave) _testSave->SetCount(_testSave->Count() + 1);
      scene().saves().Save(kTestValueKey, _value);
    }
  }
  deltaTime = scene().time().time() * 1000 - start * 1000;
}

void TestSave::Load() { _value = scene().prefs().GetFloat(kTestValueKey); }

}  // namespace brickfield
