#include <string>

#include "content/idle_builders.h"
#include "game/hit_feedback.h"
#include "platform/audio.h"
#include "platform/render.h"

namespace brickfield::idle_build {

using namespace idle_world;
using namespace layout;
namespace colors = ui_colors;

namespace {

// Enough for a full field to look busy without a floating amount covering another, and few
// enough particles that a full field breaking blocks stays within the frame budget.
constexpr int kFloatingAmounts = 12;
constexpr int kFlashes = 24;
constexpr int kBurstParticles = 30;

// Above the blocks (5), below the balls (11 and up).
constexpr int kFlashOrder = 6;
constexpr int kBurstOrder = 7;
constexpr int kStreakOrder = 10;

}  // namespace

void BuildHitEffects(UiBuilder& ui, Transform& root, const IdleContent& c, Built& k) {
  // A run nobody sees (headless, no screenshot) builds none of it and pays nothing.
  if (!c.effects) return;
  Scene& s = root.gameObject().scene();
  GameObject& o = s.CreateObject(idle_names::kHitEffects);
  auto& fx = o.AddComponent<HitFeedback>();
  k.hitFeedback = &fx;
  fx._arrows = k.arrows;
  fx._reduceEffects = c.assets.reduceEffects;
  fx._canvasOrigin = {kScreenW / 2, (kFieldTopPx + kFieldBottomPx) / 2};
  fx._canvasPerUnit = kPixelsPerUnit;
  fx._fieldColor = kFieldColor;
  // Inside the walls, and starting low enough to rise below the top wall.
  fx._amountLo = {kScreenW / 2 - 4.5f * kPixelsPerUnit + 6, kFieldBottomPx + 24};
  fx._amountHi = {kScreenW / 2 + 4.5f * kPixelsPerUnit - 6, kFieldTopPx - 60};
  // Above the bold font's mean advance at 28 pixels (its digits take 0.7 em), and the shadow.
  fx._amountCharWidth = 0.72f * 28 + 1;

  // Drawn over the field and under the panels: this node follows the field's overlay.
  GameObject& layer = ui.Node("HitAmounts", root,
                              Place::FromMiddle(Place::At({0, 0}, {kScreenW, kScreenH}), kScreenH));
  auto amountText = [&](const std::string& name, Color color) -> Text& {
    Text& t = ui.Label(name, layer.transform(), Place::At({0, 0}, {240, 40}), "", 28, color);
    t.fontStyle = Text::FontStyle::Bold;
    t.raycastTarget = false;
    t.horizontalOverflow = Text::HorizontalWrapMode::Overflow;
    t.rectTransform()->pivot = {0.5f, 0.5f};
    t.gameObject().SetActive(false);
    return t;
  };
  for (int i = 0; i < kFloatingAmounts; ++i) {
    const std::string name = "HitAmount" + std::to_string(i + 1);
    // Made first, so drawn under the amount: gold alone is lost on the light top rows.
    Text& shadow = amountText(name + "Shadow", colors::kBackground);
    Text& t = amountText(name, colors::kGold);
    fx._amounts.push_back({&t, t.rectTransform(), &shadow, {0, 0}, -1});
  }

  for (int i = 0; i < kFlashes; ++i) {
    GameObject& f = s.CreateObject("HitFlash", &o.transform());
    auto& sprite = f.AddComponent<SpriteRenderer>();
    sprite.sortingOrder = kFlashOrder;
    sprite.SetEnabled(false);
    fx._flashes.push_back({.sprite = &sprite});
  }

  {
    GameObject& b = s.CreateObject("HitBursts", &o.transform());
    auto& p = b.AddComponent<ParticleSystem>();
    p.main.loop = false;
    p.main.playOnAwake = false;
    p.main.startLifetime = 0.3f;
    p.main.startSpeed = 2.6f;
    p.main.startSize = 0.14f;
    p.main.maxParticles = kBurstParticles;
    p.emission.enabled = false;
    p.shape.radius = 0.25f;
    p.sortingOrder = kBurstOrder;
    p.randomSeed = 20261224;
    // Grown to its full size once, so a burst never allocates.
    p.Emit(kBurstParticles);
    p.Clear();
    fx._bursts = &p;
  }

  int balls = 0;
  for (const TierArrowBase* t : k.tiers) balls += t->_maxCount;
  for (int i = 0; i < 2 * balls; ++i) {
    GameObject& st = s.CreateObject("BoostStreak", &o.transform());
    auto& sprite = st.AddComponent<SpriteRenderer>();
    sprite.shape = SpriteRenderer::Shape::Circle;
    sprite.sortingOrder = kStreakOrder;
    sprite.SetEnabled(false);
    fx._streaks.push_back(&sprite);
  }

  auto& source = o.AddComponent<AudioSource>();
  source.volume = 0.35f;
  fx._hitSource = &source;
  fx._hitClips = c.hitClips;
}

}  // namespace brickfield::idle_build
