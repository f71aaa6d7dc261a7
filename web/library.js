// Functions of emscripten's JS library that SDL's browser audio calls from its inline
// scripts, which the linker cannot see: the game's start calls this to pull them in.
mergeInto(LibraryManager.library, {
  bf_link_sdl_audio__deps: ['$autoResumeAudioContext', '$dynCall'],
  bf_link_sdl_audio: function () {},
});
