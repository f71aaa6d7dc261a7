/*
 * Starts and stops a source's clip on the scene's audio device, and works out from the game clock
 * whether it still sounds.
 */
#include "platform/audio.h"

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

void AudioSource::Play() {
  if (!clip) return;
  const Engine::AudioSwitches& on = scene().engine().audioSwitches();
  // The switches are read only here; a Play refused by them leaves the source's state unchanged.
  if (!(music ? on.music : on.effects)) return;
  if (loop && seamless)
    scene().audio().PlayLooped(*clip, volume);
  else
    scene().audio().Play(*clip, volume);
  playedAt_ = scene().time().timeAsDouble();
  playing_ = true;
}

void AudioSource::Stop() {
  if (playing_ && clip) scene().audio().Stop(*clip);
  playing_ = false;
}

bool AudioSource::isPlaying() const {
  if (!playing_ || !clip) return false;
  if (loop) return true;
  return scene().time().timeAsDouble() - playedAt_ < clip->length();
}

}  // namespace brickfield
