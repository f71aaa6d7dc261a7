#pragma once

#include <filesystem>
#include <string>

namespace brickfield {

/// Files between the game and the player where the data folder is out of the player's
/// reach (a browser keeps it in its own storage): a written file is handed over (the
/// browser downloads it) and a save file is asked for (a file picker). The window and
/// headless runs have none: their data folder is the player's.
class PlayerFiles {
 public:
  virtual ~PlayerFiles() = default;
  /// Hands `file` to the player; false when that could not start.
  virtual bool Offer(const std::filesystem::path& file) = 0;
  /// Asks the player for a save file; the front end hands its text to whoever asked.
  virtual void Pick() = 0;
  /// One line on how safe the save is where it is kept; empty when there is nothing to say.
  virtual std::string StorageNote() const { return {}; }
};

}  // namespace brickfield
