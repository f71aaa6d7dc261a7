#include "content/idle_builders.h"
#include "content/synth.h"
#include "game/achievements.h"
#include "game/balls.h"
#include "game/game_sounds.h"
#include "game/sets.h"
#include "game/tabs_sounds.h"
#include "platform/audio.h"

namespace brickfield {

using namespace synth;

void MakeIdleSounds(IdleContent& c) {
  c.cueClips.assign(kGameCues, nullptr);
  auto cue = [&](GameCue at, std::shared_ptr<const AudioClip> clip) {
    c.cueClips[static_cast<std::size_t>(at)] = std::move(clip);
  };
  // Bright and short, as they come often; the rarer the event, the longer its sound.
  cue(GameCue::Buy, Jingle("buy", {84, 91}, 0.045f, {Voice::Wave::Triangle, 0.22f}));
  cue(GameCue::Merge, Jingle("merge", {67, 71, 74, 79}, 0.05f, {Voice::Wave::Sine, 0.24f}));
  cue(GameCue::BlockBreak, Noise("block_break", 0.11f, 0.3f, 41));
  cue(GameCue::StageClear,
      Jingle("stage_clear", {72, 76, 79, 84}, 0.08f, {Voice::Wave::Square, 0.07f}));
  cue(GameCue::Achievement,
      Jingle("achievement", {79, 84, 88, 91, 96}, 0.07f, {Voice::Wave::Sine, 0.18f}));
  // The prestige confirms with the panels' end-of-game sound: a rising fanfare.
  c.endGameClip =
      Jingle("end_game", {60, 64, 67, 72, 76, 79, 84}, 0.1f, {Voice::Wave::Triangle, 0.2f});
  // Four slow bars in a minor key, soft enough to play for hours under the effects.
  c.idleMusic = Loop("idle_theme", 76, {57, 53, 60, 55}, {0, 7, 12, 15, 12, 7, 3, 7},
                     {Voice::Wave::Sine, 0.05f});
}

namespace idle_build {

void BuildGameSounds(Scene& s, const IdleContent& c, Built& k) {
  GameObject& o = s.CreateObject("GameSounds");
  auto& field = o.AddComponent<AudioSource>();
  field.volume = 0.5f;
  auto& sounds = o.AddComponent<GameSounds>();
  sounds._interfaceSource = k.sound ? k.sound->_audioSource : nullptr;
  sounds._fieldSource = &field;
  for (std::size_t i = 0; i < sounds._clips.size() && i < c.cueClips.size(); ++i)
    sounds._clips[i] = c.cueClips[i];
  // A level-up is bought too.
  k.arrows->onBuyArrowAction.Add<&GameSounds::Bought>(&sounds);
  k.arrows->onUpdateTierAction.Add<&GameSounds::Bought>(&sounds);
  k.arrows->onMergeTierAction.Add<&GameSounds::Merged>(&sounds);
  k.sets->onSpawnSet.Add<&GameSounds::SetSpawned>(&sounds);
  k.sets->onEndSet.Add<&GameSounds::StageCleared>(&sounds);
  if (k.achievements) k.achievements->onUnlock.Add<&GameSounds::Unlocked>(&sounds);

  GameObject& musicO = s.CreateObject("IdleMusic");
  auto& music = musicO.AddComponent<AudioSource>();
  music.clip = c.idleMusic;
  music.music = true;
  music.loop = true;
  music.seamless = true;
  music.volume = 0.35f;
  musicO.AddComponent<MusicLoop>()._audioSource = &music;
}

}  // namespace idle_build

}  // namespace brickfield
