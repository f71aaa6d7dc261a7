#include "game/run_start.h"

#include "game/balls.h"
#include "game/sets.h"
#include "game/tier_panel.h"
#include "game/upgrade_shop.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace brickfield {

void GameControl::Start() {
  if (!_arrows || !_sets || !_upgrades || !_arrowsTiersUI) {
    scene().log().Error("Need arrows, sets, upgrades and tiers UI!");
    return;
  }
  // The order matters: the free-position link before the first spawn, so the first set's
  // position reaches the controller; the panel before the balls, so it hears every
  // restored ball; the balls before the shop, whose replay refreshes every ball's damage.
  _sets->OnUpdateFreePosAction.Add<&Arrows::SetFreePos>(_arrows);
  _sets->StartSpawn();
  _arrowsTiersUI->Init(_arrows);
  _arrows->Init();
  _arrows->RestoreArrows();
  _upgrades->Init();
  onInitialized.Invoke();
}

}  // namespace brickfield
