#include "game/game_sounds.h"

#include "game/sets.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace brickfield {

// ---- GameSounds

void GameSounds::Play(GameCue cue) {
  const auto i = static_cast<std::size_t>(cue);
  if (i >= _clips.size() || !_clips[i]) return;
  if (cue == GameCue::BlockBreak || cue == GameCue::StageClear) {
    // Once a frame: a full field breaking at once is one crack, not a roar.
    if (pending_[i] || !_fieldSource) return;
    pending_[i] = true;
    _fieldSource->clip = _clips[i];
    _fieldSource->Play();
    return;
  }
  pending_[i] = true;
}

void GameSounds::SetSpawned(Set* set) {
  if (set) set->OnDestroyArea.Add<&GameSounds::BlockBroken>(this);
}

void GameSounds::LateUpdate() {
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (!pending_[i]) continue;
    pending_[i] = false;
    const auto cue = static_cast<GameCue>(i);
    if (cue == GameCue::BlockBreak || cue == GameCue::StageClear || !_interfaceSource) continue;
    _interfaceSource->Stop();
    _interfaceSource->clip = _clips[i];
    _interfaceSource->Play();
  }
}

// ---- MusicLoop

void MusicLoop::Start() {
  started_ = true;
  Follow();
}

void MusicLoop::Update() { Follow(); }

void MusicLoop::Follow() {
  if (!started_ || !_audioSource || !_audioSource->clip) return;
  const bool wanted = scene().engine().audioSwitches().music;
  const AudioDevice* device = &scene().audio();
  if (wanted && on_ && device == device_) return;
  if (on_) {
    // On the device it was started on, which may be gone by now: the new one never had it.
    if (device == device_) _audioSource->Stop();
    on_ = false;
  }
  if (!wanted) return;
  _audioSource->Play();
  on_ = _audioSource->isPlaying();
  device_ = device;
}

void MusicLoop::OnDisable() {
  if (on_ && _audioSource && &scene().audio() == device_) _audioSource->Stop();
  on_ = false;
  device_ = nullptr;
}

}  // namespace brickfield
