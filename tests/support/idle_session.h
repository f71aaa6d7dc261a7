#pragma once

// Opening the idle game from a test as the program does, with its information lines quiet.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/idle_session.h"
#include "platform/log.h"
#include "platform/stores.h"

namespace brickfield::testing {

/// The session, or null with the reason as a test failure.
inline std::unique_ptr<IdleSession> OpenQuietGame(const RunOptions& o) {
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  EXPECT_TRUE(game) << error;
  if (game) game->engine().log().SetVerbose(false);
  return game;
}

/// Runs `edit` on the stores of `dir` and commits, as a save played earlier would leave them.
inline void EditStores(const std::filesystem::path& dir,
                       const std::function<void(Storage&)>& edit) {
  Log log;
  auto storage = Storage::OpenFolder(dir, log);
  ASSERT_TRUE(storage);
  edit(*storage);
  storage->Commit();
}

}  // namespace brickfield::testing
