// The browser front end: the idle game (or the level mode) on the page's canvas, its
// save in a folder the page keeps in IndexedDB. The page (web/page.js) mounts and fills
// that folder before main runs, and writes it back when asked to here.

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/seed.h"
#include "content/idle_scene.h"
#include "game/enhancement.h"
#include "game/offline_reward.h"
#include "game/settings.h"
#include "game/statistics.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/save_transfer.h"
#include "platform/scene.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "web/web_loop.h"
#include "web/web_services.h"

extern "C" void bf_link_sdl_audio();

namespace {

using brickfield::Engine;

constexpr const char* kDataDir = "/save";
constexpr const char* kAssetsDir = "/assets";
// Backups the page's folder keeps of each kind; the player's own copies are downloads.
constexpr std::size_t kBackupsKept = 3;

// Notes every transaction of the stores, so the page writes the folder back after it.
class CommitWatch final : public brickfield::CommitObserver {
 public:
  void BeforeCommit(const Changes&) override { committed = true; }
  void RolledBack() override {}
  bool committed = false;
};

struct App {
  bool levelMode = false;
  /// The page's ?seed=, else a fresh one per load.
  std::optional<std::uint64_t> seed;
  bool softwareRenderer = false;
  std::unique_ptr<brickfield::IdleSession> idle;
  std::unique_ptr<brickfield::LevelSession> levels;
  std::unique_ptr<brickfield::WebLoop> loop;
  CommitWatch commits;
  bool shown = false;
  brickfield::WebClipboard clipboard;
  brickfield::WebPlayerFiles files;
  brickfield::Culture culture;
  bool paused = false;
  brickfield::LocalDateTime pausedAt;
  std::string failure;

  brickfield::Session* session() {
    if (idle) return idle.get();
    if (levels) return levels.get();
    return nullptr;
  }
  Engine* engine() {
    brickfield::Session* s = session();
    return s ? &s->engine() : nullptr;
  }
};

App* gApp = nullptr;

// Asks the page to write the folder back to IndexedDB; the page runs one write at a time
// and folds requests that arrive meanwhile into the next.
void RequestSaveSync() {
  EM_ASM({
    if (Module.bfSyncSave) Module.bfSyncSave();
  });
}

// The game is laid out for the canvas's shape: a tall phone's page gets a tall screen, as a
// window resized tall does.
void FollowPageShape(App& app) {
  Engine* engine = app.engine();
  if (!engine || !app.loop) return;
  const glm::ivec2 output = app.loop->outputSize();
  const brickfield::WebLoop::Options reference;
  const glm::ivec2 fit = brickfield::PortraitScreenFor(
      {reference.screenWidth, reference.screenHeight}, output.x, output.y);
  brickfield::Screen& screen = engine->input().screen();
  if (fit.x != screen.width() || fit.y != screen.height()) screen.SetSize(fit.x, fit.y);
}

bool OpenGame(App& app) {
  std::string error;
  brickfield::RunOptions options;
  options.seed = brickfield::ResolveSeed(app.seed);
  std::printf("seed %llu\n", static_cast<unsigned long long>(options.seed));
  options.dataDir = kDataDir;
  options.assetsDir = kAssetsDir;
  options.idle.effects = true;
  options.culture = app.culture;
  if (app.levelMode) {
    app.levels = brickfield::LevelSession::Open(options, &error);
    if (app.levels) app.levels->Start();
  } else {
    int code = 0;
    app.idle = brickfield::IdleSession::Open(options, &error, &code);
    if (app.idle) app.idle->Start();
  }
  Engine* engine = app.engine();
  if (!engine) {
    app.failure = error;
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return false;
  }
  engine->storage().SetCommitObserver(&app.commits);
  brickfield::WebLoop::Options loopOptions;
  loopOptions.softwareRenderer = app.softwareRenderer;
  brickfield::Session* session = app.session();
  loopOptions.onFrame = [session](std::int64_t) { session->AfterFrame(); };
  app.loop = brickfield::WebLoop::Open(*engine, loopOptions, &error);
  if (!app.loop) {
    app.failure = error;
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return false;
  }
  FollowPageShape(app);
  engine->SetClipboard(&app.clipboard);
  engine->SetPlayerFiles(&app.files);
  RequestSaveSync();
  return true;
}

void CloseGame(App& app) {
  if (Engine* engine = app.engine()) {
    engine->SetClipboard(nullptr);
    engine->SetPlayerFiles(nullptr);
  }
  app.loop.reset();
  if (Engine* engine = app.engine()) engine->storage().SetCommitObserver(nullptr);
  if (app.idle) app.idle->Stop();
  if (app.levels) app.levels->Stop();
  app.idle.reset();
  app.levels.reset();
  RequestSaveSync();
}

void Tick() {
  App& app = *gApp;
  if (app.paused || !app.loop) return;
  FollowPageShape(app);
  app.loop->Step(emscripten_get_now());
  if (!app.shown && app.loop->stats().framesPresented > 0) {
    app.shown = true;
    EM_ASM({
      if (Module.bfFirstFrame) Module.bfFirstFrame();
    });
  }
  // The other game, asked for in the game itself: the page loads itself again in that mode
  // (its hiding saves this one, as leaving the page does).
  if (Engine* engine = app.engine()) {
    const std::string next = engine->TakeSwitchRequest();
    if (!next.empty() && next != (app.levelMode ? "levels" : "idle"))
      EM_ASM(
          {
            if (Module.bfSwitchMode) Module.bfSwitchMode(UTF8ToString($0));
          },
          next.c_str());
  }
  if (app.commits.committed) {
    app.commits.committed = false;
    // Every import keeps the database it replaced, every download a file: a few are enough.
    brickfield::PruneBackups(kDataDir, kBackupsKept);
    RequestSaveSync();
  }
}

brickfield::RectTransform* FindRect(Engine& engine, const std::string& name) {
  brickfield::Scene* scene = engine.scene();
  if (!scene) return nullptr;
  brickfield::GameObject* o = scene->Find(name);
  return o ? o->GetComponent<brickfield::RectTransform>() : nullptr;
}

const char* Keep(std::string text) {
  static std::string kept;
  kept = std::move(text);
  return kept.c_str();
}

}  // namespace

extern "C" {

/// The page is hidden or closing: save what the timers would save, commit, write back.
EMSCRIPTEN_KEEPALIVE void bf_pause() {
  if (!gApp || gApp->paused) return;
  gApp->paused = true;
  if (gApp->idle) {
    gApp->idle->SaveForPause();
  } else if (Engine* engine = gApp->engine()) {
    engine->CommitStores();
  }
  if (Engine* engine = gApp->engine()) gApp->pausedAt = engine->clock().Now();
  gApp->commits.committed = false;
  RequestSaveSync();
}

/// The page is shown again. Time away by the local clock is paid as at a start: the scene
/// starts over from the save, and the offline reward counts the minutes.
EMSCRIPTEN_KEEPALIVE void bf_resume() {
  if (!gApp || !gApp->paused) return;
  gApp->paused = false;
  Engine* engine = gApp->engine();
  if (!engine || !gApp->loop) return;
  gApp->loop->Resume();
  if (gApp->idle && !(engine->clock().Now() == gApp->pausedAt)) engine->ReloadScene();
}

EMSCRIPTEN_KEEPALIVE void bf_start_audio() {
  if (gApp && gApp->loop) gApp->loop->StartAudio();
}

/// The state the page and its tests read: the summary, the frame costs, the offline
/// reward on show.
EMSCRIPTEN_KEEPALIVE const char* bf_state() {
  nlohmann::json out = nlohmann::json::object();
  if (!gApp) return Keep("{}");
  out["mode"] = gApp->levelMode ? "levels" : "idle";
  out["failure"] = gApp->failure;
  out["paused"] = gApp->paused;
  if (gApp->idle) {
    out["summary"] = nlohmann::json::parse(gApp->idle->Summarize().Json());
    if (brickfield::Scene* scene = gApp->idle->engine().scene()) {
      if (auto* offline = scene->FindObjectOfType<brickfield::OfflineReward>()) {
        out["offline"] = {{"reward", offline->_reward},
                          {"minutes", offline->_rewardMinutes},
                          {"maxMinutes", offline->_maxRewardMinutes},
                          {"allDamage", offline->_allDamage},
                          {"increasePercent",
                           offline->_idleGainIncrease ? offline->_idleGainIncrease->Count() : 0},
                          {"shown", offline->_uiGO && offline->_uiGO->activeInHierarchy()}};
      }
    }
  }
  if (gApp->levels) out["levels"] = gApp->levels->Summarize().Line();
  if (Engine* engine = gApp->engine()) {
    out["ballsBought"] = engine->prefs().GetInt(brickfield::stat_keys::kBallsBought);
    out["decimalSeparator"] = std::string(1, engine->culture().decimalSeparator);
    out["batterySaver"] = brickfield::BatterySaverOn(engine->prefs());
    brickfield::Scene* scene = engine->scene();
    if (auto* page = scene ? scene->FindObjectOfType<brickfield::SettingsPage>() : nullptr) {
      auto textOf = [](const brickfield::Text* t) {
        return t && t->gameObject().activeInHierarchy() ? t->text : std::string();
      };
      out["settings"] = {{"open", page->isOpen()},
                         {"message", textOf(page->_message)},
                         {"storageNote", textOf(page->_storageNote)}};
    }
  }
  if (gApp->loop) {
    const auto c = gApp->loop->costs();
    const brickfield::FrameLoopStats& stats = gApp->loop->stats();
    out["frames"] = stats.frames;
    out["framesDrawn"] = stats.framesDrawn;
    out["framesPresented"] = stats.framesPresented;
    out["restingSteps"] = gApp->loop->restingSteps();
    out["sleeps"] = gApp->loop->sleeps();
    out["asleep"] = gApp->loop->asleep();
    out["renderer"] = gApp->loop->rendererName();
    out["frameMs"] = {{"last", c.lastMs},
                      {"mean", c.meanMs},
                      {"p95", c.p95Ms},
                      {"meanWithPresent", c.meanWithPresentMs},
                      {"p95WithPresent", c.p95WithPresentMs},
                      {"samples", c.samples}};
    const glm::ivec2 size = gApp->loop->outputSize();
    out["output"] = {size.x, size.y};
  }
  return Keep(out.dump());
}

/// Where a named control is on the canvas, in canvas pixels from the top left:
/// {"x","y","w","h","active","hit"} (hit: the box its taps reach); {} when there is none.
EMSCRIPTEN_KEEPALIVE const char* bf_button(const char* name) {
  Engine* engine = gApp ? gApp->engine() : nullptr;
  brickfield::RectTransform* rt = engine ? FindRect(*engine, name) : nullptr;
  if (!rt || !gApp->loop) return Keep("{}");
  const brickfield::Rect r = rt->worldRect();
  const brickfield::Canvas* canvas = rt->canvas();
  auto toScreen = [&](glm::vec2 p) { return canvas ? canvas->CanvasToScreenPoint(p) : p; };
  auto box = [&](const brickfield::Rect& q) {
    const glm::vec2 a = gApp->loop->ToOutput(toScreen({q.xMin(), q.yMax()}));
    const glm::vec2 b = gApp->loop->ToOutput(toScreen({q.xMax(), q.yMin()}));
    return nlohmann::json{{"x", a.x}, {"y", a.y}, {"w", b.x - a.x}, {"h", b.y - a.y}};
  };
  nlohmann::json out = box(r);
  out["active"] = rt->gameObject().activeInHierarchy();
  // The part that takes its taps, where a control's target is larger than its art.
  if (const auto* g = rt->gameObject().GetComponent<brickfield::Graphic>(); g && canvas) {
    const glm::vec2 size = canvas->size();
    out["hit"] = box(g->HitRect(r, {0.0f, 0.0f, size.x, size.y}));
  }
  return Keep(out.dump());
}

/// Writes both stores to `file` as the desktop's --export-save does; 0 when done. What a
/// pause saves (the uncollected money above all) is saved first.
EMSCRIPTEN_KEEPALIVE int bf_export(const char* file) {
  Engine* engine = gApp ? gApp->engine() : nullptr;
  if (!engine) return 1;
  if (gApp->idle) gApp->idle->SaveForPause();
  return brickfield::ExportSave(engine->storage(), file, engine->log()) ? 0 : 1;
}

/// Replaces the save with an exported `file` as --import-save does (the game is closed
/// for it and opened again on the result): 0 imported, 1 refused, 2 folder unusable.
EMSCRIPTEN_KEEPALIVE int bf_import(const char* file) {
  if (!gApp) return 2;
  // The file is checked against the ranges of the game it would be played with.
  std::unique_ptr<brickfield::IdleContent> content;
  try {
    content = brickfield::LoadIdleContent(kAssetsDir);
  } catch (const brickfield::ContentError&) {
    return 2;
  }
  CloseGame(*gApp);
  brickfield::Log log;
  const auto result = brickfield::ImportSave(kDataDir, file, log, content->savedRanges);
  gApp->paused = false;
  OpenGame(*gApp);
  switch (result) {
    case brickfield::ImportResult::kImported:
      return 0;
    case brickfield::ImportResult::kFileRefused:
      return 1;
    default:
      return 2;
  }
}

}  // extern "C"

namespace {

/// The page hands a text (a pasted or chosen save) to the settings page through a file:
/// null when there is none.
void HandToSettings(const char* file, const std::string& source) {
  Engine* engine = gApp ? gApp->engine() : nullptr;
  brickfield::Scene* scene = engine ? engine->scene() : nullptr;
  auto* page = scene ? scene->FindObjectOfType<brickfield::SettingsPage>() : nullptr;
  std::optional<std::string> text;
  if (file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (in) text = all.str();
    std::remove(file);
  }
  if (page) page->ImportSaveText(text, source);
  if (gApp->loop) gApp->loop->Wake();
}

}  // namespace

extern "C" {

/// The page's answer to a clipboard read the settings page asked for.
EMSCRIPTEN_KEEPALIVE void bf_clipboard_answer(const char* file) {
  HandToSettings(file, "clipboard");
}

/// The save file the player chose in the page's file picker.
EMSCRIPTEN_KEEPALIVE void bf_file_chosen(const char* file) { HandToSettings(file, "file"); }

/// The benchmark's field: 12 balls in each of the 8 tiers, as the desktop's drawing
/// benchmark plays it; the scene starts over on it.
EMSCRIPTEN_KEEPALIVE void bf_bench_full_field() {
  if (!gApp || !gApp->idle) return;
  Engine& engine = gApp->idle->engine();
  for (int tier = 1; tier <= 8; ++tier) {
    engine.prefs().SetInt(brickfield::idle_names::TierObject(tier) + "count", 12);
    engine.prefs().SetInt(brickfield::idle_names::TierObject(tier) + "allCount", 12);
  }
  engine.ReloadScene();
  if (gApp->loop) gApp->loop->Wake();
}

}  // extern "C"

int main(int argc, char** argv) {
  bf_link_sdl_audio();
  gApp = new App();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--levels") gApp->levelMode = true;
    if (arg == "--software") gApp->softwareRenderer = true;
    if (arg == "--seed" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(argv[++i], &end, 10);
      if (end && *end == '\0') gApp->seed = v;
    }
    // The browser's language: a comma or a point, as the desktop takes the locale's.
    if (arg == "--decimal-comma") gApp->culture = {',', '.'};
  }
  if (!OpenGame(*gApp)) return 2;
  emscripten_set_main_loop(&Tick, 0, 0);
  return 0;
}
