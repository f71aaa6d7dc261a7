#pragma once

// Opening the idle game from a test as the program does, with its information lines quiet.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/idle_session.h"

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

}  // namespace brickfield::testing
