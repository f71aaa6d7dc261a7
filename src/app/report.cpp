/*
 * Records a headless game as a timeline and draws that timeline, or a pacing table from many runs,
 * as a PNG chart. BalanceRecorder reads the game's counters after each frame and turns them into
 * samples and milestone times. Both save functions hand a drawing callback to SaveDrawn, which
 * sets up the font engine, a software surface and a Painter, runs the callback and writes the
 * file. ReportDrawing and PacingDrawing do the layout, using Panel to map values to pixels and
 * NiceStep to space the grid lines. Painting order matters throughout: backgrounds first, then
 * grid, then data, since later calls cover earlier ones.
 */
#include "app/report.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/idle_session.h"
#include "app/pacing.h"
#include "app/png_file.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "platform/engine.h"

#ifndef BRICKFIELD_FONT
// Has to stay a string literal, because LoadFonts pastes it into its error message at compile
// time.
#define BRICKFIELD_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace brickfield {

// ---- recording ------------------------------------------------------------------------

BalanceRecorder::BalanceRecorder(IdleSession& game, double expectedSeconds, int resolution)
    : game_(game),
      interval_(std::max(static_cast<double>(IdleSession::kFrame),
                         expectedSeconds / std::max(1, resolution))) {
  // With the default arguments the sample interval is 3600 / 1500 = 2.4 s. It is never shorter
  // than IdleSession::kFrame, and a resolution of zero or less counts as 1.
  const IdleAssets& a = game_.content().assets;
  for (const BoolData* merge : a.merge)
    if (merge && merge->Value()) timeline_.mergedBefore = true;
  timeline_.stage10Before = a.stage->Count() >= 10;
  timeline_.prestigedBefore = a.firstPrestige && a.firstPrestige->Value();
  // Time 0 instead of -1 stops Observe from recording the milestone again, as it only looks while
  // the time is negative. The matching flag tells the drawing not to put a mark there.
  if (timeline_.mergedBefore) timeline_.firstMergeAt = 0;
  if (timeline_.stage10Before) timeline_.stage10At = 0;
  if (timeline_.prestigedBefore) timeline_.firstPrestigeAt = 0;
  // The starting factor is the baseline, so a bonus already present when recording starts is not
  // taken for a prestige on the first frame.
  lastPrestigeFactor_ = a.factorDamagePrestige->Count();
  // The chart needs a point at time 0. No frames have been summed yet, so this sample counts the
  // balls directly.
  Sample(0);
}

// Time is the number of calls divided by 60, not a clock, so the caller must call this exactly
// once per simulated frame: 3600 calls make 60 s.
void BalanceRecorder::Observe() {
  ++frames_;
  // Dividing the frame count avoids the drift that adding 1/60 over and over would build up.
  const double now = static_cast<double>(frames_) / 60.0;
  const IdleAssets& a = game_.content().assets;
  if (timeline_.firstMergeAt < 0)
    for (const BoolData* merge : a.merge)
      if (merge && merge->Value()) timeline_.firstMergeAt = now;
  if (timeline_.stage10At < 0 && a.stage->Count() >= 10) timeline_.stage10At = now;
  // A prestige is the one thing that raises the prestige factor.
  const float factor = a.factorDamagePrestige->Count();
  // Compared with the previous frame's factor, not the highest seen, so a later rise counts even
  // after the factor has dropped.
  if (factor > lastPrestigeFactor_) {
    timeline_.prestiges.push_back(now);
    if (timeline_.firstPrestigeAt < 0) timeline_.firstPrestigeAt = now;
  }
  lastPrestigeFactor_ = factor;
  timeline_.seconds = now;
  // Searched for only while the reference is empty, which spares a scene search on every frame.
  if (!arrows_)
    if (Scene* scene = game_.engine().scene()) arrows_ = scene->FindObjectOfType<Arrows>();
  if (Arrows* arrows = arrows_.get()) {
    const auto& tiers = arrows->_tierArrowBases;
    // The sums only grow, so a tier that shows up midway through an interval starts from 0. Its
    // earlier frames count as empty: 4 balls present for half the interval average to 2.
    if (ballSums_.size() < tiers.size()) ballSums_.resize(tiers.size(), 0.0);
    for (std::size_t i = 0; i < tiers.size(); ++i) ballSums_[i] += tiers[i]->GetCount();
  }
  // Counted even when there is no Arrows object, so such frames pull the averages down instead of
  // being skipped.
  ++framesSummed_;
  // The small tolerance lets a frame that lands on the due time, give or take rounding, take the
  // sample instead of leaving it to the next frame.
  if (now + 1e-9 >= nextSample_) Sample(now);
}

// Stage, money and sparks are the values of this instant, while the balls are averages since the
// last sample. Afterwards the sums start again from zero.
void BalanceRecorder::Sample(double now) {
  const IdleAssets& a = game_.content().assets;
  BalanceSample s;
  s.time = now;
  s.stage = a.stage->Count();
  s.money = a.money->Count();
  s.sparks = a.countSpark->Count();
  s.allSparks = a.allCountSpark->Count();
  // Observe counts its frame before it samples, so only the constructor's sample takes the other
  // branch.
  if (framesSummed_ > 0) {
    for (double sum : ballSums_) s.ballsPerTier.push_back(static_cast<float>(sum / framesSummed_));
  } else if (Scene* scene = game_.engine().scene()) {
    if (auto* arrows = scene->FindObjectOfType<Arrows>())
      for (const TierArrowBase* t : arrows->_tierArrowBases)
        s.ballsPerTier.push_back(static_cast<float>(t->GetCount()));
  }
  // Cleared but not shortened, so later samples keep an entry for each tier seen so far.
  std::fill(ballSums_.begin(), ballSums_.end(), 0.0);
  framesSummed_ = 0;
  timeline_.samples.push_back(std::move(s));
  // Measured from this frame, not from the time that was due, so the interval rounds up to whole
  // frames: 0.02 s gives a sample every second frame.
  nextSample_ = now + interval_;
}

// ---- axes -----------------------------------------------------------------------------

namespace report_axes {

// Takes the smallest of 1, 2, 5 or 10 times the power of ten that is not below range / maxTicks.
// For 230 and 6 the raw step is 38.3 and the power 10, so 10 and 20 are too small and 50 is
// returned.
double NiceStep(double range, int maxTicks) {
  // Written as a negated comparison so that NaN is caught too. The axis loops add this step until
  // they pass the end, so it must be positive and finite.
  if (!(range > 0) || !std::isfinite(range)) return 1;
  maxTicks = std::max(1, maxTicks);
  const double raw = range / maxTicks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The tolerance keeps a raw step that rounding pushed just above a round value from jumping to
  // the next one.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10 * power;
}

// Amounts below 1 would give negative exponents, under the axis's foot at 0, and an infinite
// amount would stretch the axis without end.
double MoneyExponent(float money) {
  if (!std::isfinite(money) || money < 1) return 0;
  return std::log10(static_cast<double>(money));
}

// The remainder by 3 picks the digits and the quotient the suffix: 7 gives "10" and "M", so "10M".
// Seven suffixes cover the powers 0 to 20, and the range check has to come first because both
// results are array indices.
std::string PowerOfTenLabel(int power) {
  static constexpr std::array<const char*, 7> kSuffixes{"", "K", "M", "B", "T", "Qd", "Qn"};
  if (power < 0 || power >= static_cast<int>(kSuffixes.size()) * 3)
    return "1E+" + std::to_string(power);
  static constexpr std::array<const char*, 3> kDigits{"1", "10", "100"};
  return std::string(kDigits[static_cast<std::size_t>(power % 3)]) +
         kSuffixes[static_cast<std::size_t>(power / 3)];
}

TimeUnit TimeUnitFor(double seconds) {
  if (seconds <= 2 * 3600) return {60, "min"};
  return {3600, "h"};
}

}  // namespace report_axes

// ---- drawing --------------------------------------------------------------------------

namespace {

using report_axes::NiceStep;

struct Rgb {
  Uint8 r, g, b;
};

constexpr Rgb kInk{34, 38, 48};
constexpr Rgb kMuted{110, 116, 130};
constexpr Rgb kGrid{226, 229, 236};
constexpr Rgb kPanel{255, 255, 255};
constexpr Rgb kPage{244, 245, 249};
constexpr Rgb kStageColor{52, 101, 164};
constexpr Rgb kMoneyColor{196, 140, 20};
constexpr Rgb kSparkColor{150, 70, 180};
constexpr Rgb kMergeMark{40, 150, 80};
constexpr Rgb kStage10Mark{40, 110, 200};
constexpr Rgb kPrestigeMark{210, 50, 50};
constexpr Rgb kLaterPrestigeMark{236, 160, 160};
// Indexed modulo its size, so tier 9 gets the colour of tier 1 again.
constexpr std::array<Rgb, 8> kTierColors{{{52, 101, 164},
                                          {230, 120, 30},
                                          {60, 160, 90},
                                          {200, 50, 60},
                                          {140, 90, 190},
                                          {140, 100, 70},
                                          {220, 100, 170},
                                          {90, 90, 90}}};

enum class Align { Start, Centre, End };

// Thin drawing layer over a renderer it does not own, in output pixels with y growing downwards.
// It owns its fonts, so it must be destroyed before the font engine shuts down. LoadFonts must
// have succeeded before Text is called, since Text uses the font without checking it.
class Painter {
 public:
  explicit Painter(SDL_Renderer* r) : r_(r) {}
  ~Painter() {
    // Slots that were not loaded stay null, so this also cleans up after LoadFonts stopped
    // halfway.
    for (TTF_Font* f : fonts_)
      if (f) TTF_CloseFont(f);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool LoadFonts(std::string* error) {
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      fonts_[i] = TTF_OpenFont(BRICKFIELD_FONT, kSizes[i]);
      if (!fonts_[i]) {
        if (error)
          *error = std::string("cannot open the font " BRICKFIELD_FONT ": ") + TTF_GetError();
        return false;
      }
    }
    return true;
  }

  // The draw colour is state kept in the renderer, so each shape method sets it again before
  // drawing.
  void Color(Rgb c) { SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, 255); }
  void Fill(int x, int y, int w, int h, Rgb c) {
    Color(c);
    const SDL_Rect rect{x, y, w, h};
    SDL_RenderFillRect(r_, &rect);
  }
  void Line(float x0, float y0, float x1, float y1, Rgb c) {
    Color(c);
    SDL_RenderDrawLineF(r_, x0, y0, x1, y1);
  }
  /// Two pixels wide: the polyline again one pixel lower.
  void Polyline(const std::vector<SDL_FPoint>& points, Rgb c) {
    if (points.size() < 2) return;
    Color(c);
    SDL_RenderDrawLinesF(r_, points.data(), static_cast<int>(points.size()));
    std::vector<SDL_FPoint> lower = points;
    for (SDL_FPoint& p : lower) p.y += 1;
    SDL_RenderDrawLinesF(r_, lower.data(), static_cast<int>(lower.size()));
  }
  void DashedVertical(float x, float y0, float y1, Rgb c) {
    Color(c);
    // A dash starts every 10 pixels and spans 6, with the last one cut at the end of the line. The
    // second line at x + 1 makes it two pixels wide.
    for (float y = y0; y < y1; y += 10) {
      const float end = std::min(y + 6, y1);
      SDL_RenderDrawLineF(r_, x, y, x, end);
      SDL_RenderDrawLineF(r_, x + 1, y, x + 1, end);
    }
  }
  void DashedHorizontal(float x0, float x1, float y, Rgb c) {
    Color(c);
    for (float x = x0; x < x1; x += 10) SDL_RenderDrawLineF(r_, x, y, std::min(x + 6, x1), y);
  }

  /// Draws `text` with its box aligned at (x, y); returns its width. `size` 0, 1, 2: small,
  /// normal, title. Vertical text reads bottom to top.
  int Text(const std::string& text, int size, float x, float y, Rgb c, Align h = Align::Start,
           Align v = Align::Start, bool vertical = false) {
    if (text.empty()) return 0;
    TTF_Font* font = fonts_[static_cast<std::size_t>(size)];
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    if (!s) return 0;
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, s);
    // Copied now because the surface is freed before the size is needed for placing the text.
    const int w = s->w, hgt = s->h;
    SDL_FreeSurface(s);
    if (!t) return 0;
    // Turning the text by 90 degrees swaps its width and height, and alignment has to work on the
    // box as it appears on the page.
    const float bw = vertical ? static_cast<float>(hgt) : static_cast<float>(w);
    const float bh = vertical ? static_cast<float>(w) : static_cast<float>(hgt);
    // Offset from the anchor to the box's near edge: for an extent of 40 it is 0 at the start, -20
    // at the centre and -40 at the end.
    auto shift = [](Align a, float extent) {
      return a == Align::Start ? 0.0f : a == Align::Centre ? -extent / 2 : -extent;
    };
    const float left = x + shift(h, bw), top = y + shift(v, bh);
    if (!vertical) {
      const SDL_FRect dst{left, top, static_cast<float>(w), static_cast<float>(hgt)};
      SDL_RenderCopyF(r_, t, nullptr, &dst);
    } else {
      // Rotated about its centre, so the unrotated box shares the centre of the target box.
      const SDL_FRect dst{left + bw / 2 - static_cast<float>(w) / 2,
                          top + bh / 2 - static_cast<float>(hgt) / 2, static_cast<float>(w),
                          static_cast<float>(hgt)};
      // SDL turns clockwise for positive angles, so -90 makes the text read upwards. The null
      // centre means the middle of dst.
      SDL_RenderCopyExF(r_, t, nullptr, &dst, -90.0, nullptr, SDL_FLIP_NONE);
    }
    SDL_DestroyTexture(t);
    // The width along the text, also when it is drawn vertically. DrawMarkLegend uses it to place
    // the next entry.
    return w;
  }

 private:
  // Point sizes in the order of Text's `size` argument; the array must stay as long as fonts_.
  static constexpr std::array<int, 3> kSizes{15, 18, 26};
  SDL_Renderer* r_;
  std::array<TTF_Font*, 3> fonts_{};
};

// Ten significant digits without trailing zeros hide the rounding error that axis loops gather:
// 0.1 added three times prints as 0.3.
std::string TrimNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string FormatTime(double seconds, report_axes::TimeUnit unit) {
  char buf[32];
  const double v = seconds / unit.seconds;
  // The test is on the unrounded value: 90 s in minutes is "1.5 min" and 5400 s is "90 min", while
  // 9.96 prints as "10.0".
  std::snprintf(buf, sizeof buf, v < 10 ? "%.1f %s" : "%.0f %s", v, unit.name);
  return buf;
}

// A moment in the unit that reads best for it, whatever the axis uses.
std::string FormatMoment(double seconds) {
  char buf[32];
  if (seconds < 120)
    std::snprintf(buf, sizeof buf, "%.0f s", seconds);
  else if (seconds < 2 * 3600)
    std::snprintf(buf, sizeof buf, "%.1f min", seconds / 60);
  else
    std::snprintf(buf, sizeof buf, "%.2f h", seconds / 3600);
  return buf;
}

// A plot area in pixels with the value range it shows. X and Y turn data into positions, with yMin
// at the foot and yMax at the top.
struct Panel {
  int x, y, w, h;
  double yMin, yMax;
  // Not clamped, so a time beyond the span lands right of the panel. A span of 0 puts everything
  // on the left edge.
  float X(double t, double span) const {
    return static_cast<float>(x + (span > 0 ? t / span : 0) * w);
  }
  float Y(double v) const {
    // Values outside the range are drawn on the nearest edge, and an empty range falls to the
    // foot. With y 100, h 200 and a range of 0 to 10, the value 2.5 gives f = 0.25 and lands at
    // 250.
    const double f = yMax > yMin ? (std::clamp(v, yMin, yMax) - yMin) / (yMax - yMin) : 0;
    return static_cast<float>(y + h - f * h);
  }
};

// A milestone to mark: a negative `at` means not reached, and `before` means reached before
// recording began.
struct Mark {
  double at;
  bool before;
  const char* name;
  Rgb color;
};

// Lays out and paints the balance report in one Draw call. It keeps references to the painter and
// the timeline, so both must outlive it.
class ReportDrawing {
 public:
  ReportDrawing(Painter& p, const BalanceTimeline& t, int width, int height)
      : p_(p), t_(t), width_(width), height_(height) {
    // Covers the last sample even if it lies past the stated length. An empty run gets a span of
    // 1, as positions and time steps are worked out from it.
    span_ = std::max(t_.seconds, t_.samples.empty() ? 0.0 : t_.samples.back().time);
    if (span_ <= 0) span_ = 1;
    unit_ = report_axes::TimeUnitFor(span_);
  }

  void Draw() {
    p_.Fill(0, 0, width_, height_, kPage);
    const std::string title =
        t_.title.empty() ? "Balance report: " + FormatTime(span_, unit_) + " of simulated play"
                         : t_.title;
    p_.Text(title, 2, kLeft, 18, kInk);
    marks_ = {{t_.firstMergeAt, t_.mergedBefore, "first merge", kMergeMark},
              {t_.stage10At, t_.stage10Before, "stage 10", kStage10Mark},
              {t_.firstPrestigeAt, t_.prestigedBefore, "first prestige", kPrestigeMark}};
    DrawMarkLegend(kLeft, 62);

    const int top = 110, bottom = 78, gap = 58;
    const int plotW = width_ - kLeft - kRight;
    // Four equal panels share what the margins and three gaps leave. At a height of 1600 that is
    // (1600 - 110 - 78 - 174) / 4 = 309 pixels, with panel tops at 110, 477, 844 and 1211.
    const int plotH = (height_ - top - bottom - 3 * gap) / 4;
    auto panelAt = [&](int i) { return top + i * (plotH + gap); };

    // The maxima start above zero so that a run without samples, or with only zeros, still gets
    // axes with a height.
    int maxStage = 1, maxSparks = 1;
    double maxBalls = 10;
    double maxExponent = 1;
    std::size_t tiers = 0;
    for (const BalanceSample& s : t_.samples) {
      maxStage = std::max(maxStage, s.stage);
      maxSparks = std::max({maxSparks, s.sparks, s.allSparks});
      maxExponent = std::max(maxExponent, report_axes::MoneyExponent(s.money));
      tiers = std::max(tiers, s.ballsPerTier.size());
      double total = 0;
      for (float b : s.ballsPerTier) total += b;
      maxBalls = std::max(maxBalls, total);
    }

    // Stage.
    Panel stage = LinearPanel(panelAt(0), plotW, plotH, maxStage);
    DrawFrame(
        stage, "stage", [](double v) { return TrimNumber(v); }, CountStep(stage.yMax));
    p_.Polyline(Series(stage, [](const BalanceSample& s) { return double(s.stage); }), kStageColor);

    // Money, log scale: one grid line a decade, labelled every decade or every few.
    Panel money{kLeft, panelAt(1), plotW, plotH, 0, std::ceil(maxExponent)};
    // At least one decade, because the label callback cuts the value to a whole power. Fourteen
    // decades give a step of 5, with labels 1, 100K and 10B.
    const double decadeStep = std::max(1.0, NiceStep(money.yMax, 6));
    DrawFrame(
        money, "money (log scale)",
        [](double v) { return report_axes::PowerOfTenLabel(static_cast<int>(v)); }, decadeStep);
    p_.Polyline(
        Series(money, [](const BalanceSample& s) { return report_axes::MoneyExponent(s.money); }),
        kMoneyColor);

    // Balls, stacked by tier: one column of bands per pixel, from the sample covering it.
    Panel balls = LinearPanel(panelAt(2), plotW, plotH, static_cast<int>(std::ceil(maxBalls)));
    DrawFrame(
        balls, "balls (stacked by tier)", [](double v) { return TrimNumber(v); },
        CountStep(balls.yMax));
    // Set for tiers that really draw a band, so the legend leaves out tiers that stayed empty.
    std::vector<bool> shown(tiers, false);
    if (!t_.samples.empty()) {
      // Moves only forward across the columns, which relies on the samples being in time order.
      // Columns after the last sample keep using it.
      std::size_t i = 0;
      for (int column = 0; column < balls.w; ++column) {
        // The time at the middle of the pixel column. The loop below then stops at the first
        // sample not earlier than it, since a sample's averages describe the interval that ends at
        // its time.
        const double at = (column + 0.5) / balls.w * span_;
        while (i + 1 < t_.samples.size() && t_.samples[i].time < at) ++i;
        const BalanceSample& s = t_.samples[i];
        // Running height of the stack: tiers of 3 and 5 balls fill 0 to 3 and 3 to 8.
        double below = 0;
        for (std::size_t tier = 0; tier < s.ballsPerTier.size(); ++tier) {
          const double n = s.ballsPerTier[tier];
          if (n <= 0) continue;
          shown[tier] = true;
          const float x = static_cast<float>(balls.x + column);
          p_.Line(x, balls.Y(below + n), x, balls.Y(below), kTierColors[tier % kTierColors.size()]);
          below += n;
        }
      }
    }
    std::vector<std::pair<std::string, Rgb>> ballLegend;
    for (std::size_t tier = 0; tier < tiers; ++tier)
      if (shown[tier])
        ballLegend.emplace_back("tier " + std::to_string(tier + 1),
                                kTierColors[tier % kTierColors.size()]);
    if (ballLegend.empty()) ballLegend.emplace_back("no balls", kMuted);
    DrawLegend(balls, ballLegend);

    // Sparks.
    Panel sparks = LinearPanel(panelAt(3), plotW, plotH, maxSparks);
    DrawFrame(
        sparks, "sparks", [](double v) { return TrimNumber(v); }, CountStep(sparks.yMax));
    // Drawn first so that the current run's line stays on top where the two coincide.
    p_.Polyline(Series(sparks, [](const BalanceSample& s) { return double(s.allSparks); }), kMuted);
    p_.Polyline(Series(sparks, [](const BalanceSample& s) { return double(s.sparks); }),
                kSparkColor);
    DrawLegend(sparks, {{"this run", kSparkColor}, {"ever gained", kMuted}});

    p_.Text("simulated time (" + std::string(unit_.name) + ")", 1, kLeft + plotW / 2.0f,
            static_cast<float>(height_ - 34), kInk, Align::Centre);

    // The marks go over every panel, from the top of the first to the foot of the last.
    const float markTop = static_cast<float>(panelAt(0) - 12);
    const float markBottom = static_cast<float>(panelAt(3) + plotH);
    for (const Mark& m : marks_) {
      if (m.at < 0 || m.before) continue;
      // Any panel's X would do, as all four share the same left edge and width.
      const float x = stage.X(m.at, span_);
      p_.DashedVertical(x, markTop, markBottom, m.color);
    }
    for (double at : t_.prestiges) {
      // Exact comparison works because Observe stores the same value in both places. If the save
      // had a prestige before the run, the first time is 0, so each prestige of this run gets the
      // lighter dash.
      if (at == t_.firstPrestigeAt) continue;
      p_.DashedVertical(stage.X(at, span_), markTop, markBottom, kLaterPrestigeMark);
    }
  }

 private:
  static constexpr int kLeft = 120;
  static constexpr int kRight = 170;

  // Every linear panel counts whole things, so a step is never below one.
  static double CountStep(double maxValue) { return std::max(1.0, NiceStep(maxValue, 5)); }

  Panel LinearPanel(int y, int w, int h, int maxValue) const {
    // The top of the axis is rounded up to a whole step so that a grid line closes the panel: a
    // maximum of 37 gives a step of 10 and a top of 40.
    const double step = CountStep(maxValue);
    return {kLeft, y, w, h, 0, std::max(step, std::ceil(maxValue / step) * step)};
  }

  template <class F>
  std::vector<SDL_FPoint> Series(const Panel& panel, F value) const {
    std::vector<SDL_FPoint> points;
    points.reserve(t_.samples.size());
    for (const BalanceSample& s : t_.samples)
      points.push_back({panel.X(s.time, span_), panel.Y(value(s))});
    return points;
  }

  template <class Label>
  void DrawFrame(const Panel& panel, const std::string& name, Label label, double step) {
    // Fills the panel's background, so it must run before the panel's data is drawn.
    p_.Fill(panel.x, panel.y, panel.w, panel.h, kPanel);
    // The tolerance keeps the topmost line when the added steps overshoot by a rounding error. The
    // step has to be positive for the loop to end.
    for (double v = panel.yMin; v <= panel.yMax + 1e-9; v += step) {
      const float y = panel.Y(v);
      p_.Line(static_cast<float>(panel.x), y, static_cast<float>(panel.x + panel.w), y, kGrid);
      p_.Text(label(v), 0, static_cast<float>(panel.x - 8), y, kInk, Align::End, Align::Centre);
    }
    // The step is chosen in the displayed unit and then turned back into seconds, so the labels
    // come out round: a 90-minute run gets a step of 10 min, or 600 s.
    const double timeStep = NiceStep(span_ / unit_.seconds, 10) * unit_.seconds;
    for (double t = 0; t <= span_ + 1e-9; t += timeStep) {
      const float x = panel.X(t, span_);
      p_.Line(x, static_cast<float>(panel.y), x, static_cast<float>(panel.y + panel.h), kGrid);
      p_.Text(TrimNumber(t / unit_.seconds), 0, x, static_cast<float>(panel.y + panel.h + 6),
              kMuted, Align::Centre);
    }
    p_.Line(static_cast<float>(panel.x), static_cast<float>(panel.y + panel.h),
            static_cast<float>(panel.x + panel.w), static_cast<float>(panel.y + panel.h), kInk);
    p_.Line(static_cast<float>(panel.x), static_cast<float>(panel.y), static_cast<float>(panel.x),
            static_cast<float>(panel.y + panel.h), kInk);
    p_.Text(name, 1, 30, panel.y + panel.h / 2.0f, kInk, Align::Centre, Align::Centre, true);
  }

  void DrawLegend(const Panel& panel, const std::vector<std::pair<std::string, Rgb>>& entries) {
    float y = static_cast<float>(panel.y + 4);
    // Legends sit in the right margin, which kRight has to keep wide enough for the bar and its
    // text.
    const float x = static_cast<float>(panel.x + panel.w + 16);
    for (const auto& [text, c] : entries) {
      p_.Fill(static_cast<int>(x), static_cast<int>(y + 8), 22, 3, c);
      p_.Text(text, 0, x + 28, y, kInk);
      y += 22;
    }
  }

  void DrawMarkLegend(float x, float y) {
    for (const Mark& m : marks_) {
      std::string text = m.name;
      if (m.at < 0)
        text += ": not reached";
      else if (m.before)
        text += ": before this run";
      else
        text += " at " + FormatMoment(m.at);
      p_.DashedHorizontal(x, x + 28, y + 11, m.color);
      p_.DashedHorizontal(x, x + 28, y + 12, m.color);
      // Each entry takes 28 pixels of dash, 8 of space, its text and a gap of 40, so the next
      // start depends on the measured text width.
      x += 36 + static_cast<float>(p_.Text(text, 1, x + 36, y, kInk)) + 40;
    }
  }

  Painter& p_;
  const BalanceTimeline& t_;
  int width_, height_;
  double span_ = 1;
  report_axes::TimeUnit unit_{60, "min"};
  std::vector<Mark> marks_;
};

constexpr Rgb kBand{150, 180, 225};
constexpr Rgb kMedian{30, 60, 130};
constexpr Rgb kHourBar{120, 170, 110};
constexpr Rgb kNoneBar{220, 80, 70};

// Paints the pacing chart: milestone rows on top, hourly bars below. Like ReportDrawing, it only
// borrows the painter and the table.
class PacingDrawing {
 public:
  static constexpr int kRowHeight = 30;
  static constexpr int kHoursHeight = 230;
  // Must follow the layout in Draw: 100 above the rows, 30 per row, 60 between the parts, the
  // hours block and 30 left at the foot. Ten rows need 720 pixels.
  static int HeightFor(const PacingTable& t) {
    return 130 + static_cast<int>(t.rows.size()) * kRowHeight + kHoursHeight + 60;
  }

  PacingDrawing(Painter& p, const PacingTable& t, int width, int height)
      : p_(p), t_(t), width_(width), height_(height) {
    span_ = t_.seconds > 0 ? t_.seconds : 1;
    unit_ = report_axes::TimeUnitFor(span_);
  }

  void Draw() {
    p_.Fill(0, 0, width_, height_, kPage);
    p_.Text(t_.title.empty() ? "Pacing" : t_.title, 2, 30, 18, kInk);
    p_.Text("band: 10th to 90th percentile of the runs; mark: median; right: runs that reached it",
            0, 30, 58, kMuted);
    const int top = 100;
    const Panel rows{
        kLeft, top, width_ - kLeft - kRight, static_cast<int>(t_.rows.size()) * kRowHeight, 0, 1};
    p_.Fill(rows.x, rows.y, rows.w, rows.h, kPanel);
    TimeGrid(rows);
    for (std::size_t i = 0; i < t_.rows.size(); ++i) {
      const PacingRow& r = t_.rows[i];
      const float mid = static_cast<float>(rows.y) + (static_cast<float>(i) + 0.5f) * kRowHeight;
      p_.Text(r.name, 0, static_cast<float>(rows.x - 10), mid, kInk, Align::End, Align::Centre);
      p_.Text(std::to_string(r.reached).append("/").append(std::to_string(r.runs)), 0,
              static_cast<float>(rows.x + rows.w + 12), mid,
              r.reached == r.runs ? kInk : kPrestigeMark, Align::Start, Align::Centre);
      // Without a 10th percentile there is nothing to place, so the row shows only its name and
      // count.
      if (!r.p10) continue;
      // A band the slower runs never closed runs to the edge.
      const float x0 = rows.X(*r.p10, span_);
      const float x1 = r.p90 ? rows.X(*r.p90, span_) : static_cast<float>(rows.x + rows.w);
      // At least 2 pixels wide, so a band whose ends coincide can still be seen.
      p_.Fill(static_cast<int>(x0), static_cast<int>(mid - 7),
              std::max(2, static_cast<int>(x1 - x0)), 14, kBand);
      // Tested separately from p10, since a row can have a band start and no median.
      if (r.median) {
        const float xm = rows.X(*r.median, span_);
        p_.Fill(static_cast<int>(xm) - 1, static_cast<int>(mid - 10), 3, 20, kMedian);
      }
    }
    const int hoursTop = rows.y + rows.h + 60;
    DrawHours(hoursTop);
  }

 private:
  static constexpr int kLeft = 220;
  static constexpr int kRight = 90;

  void TimeGrid(const Panel& panel) {
    const double step = NiceStep(span_ / unit_.seconds, 10) * unit_.seconds;
    for (double t = 0; t <= span_ + 1e-9; t += step) {
      const float x = panel.X(t, span_);
      p_.Line(x, static_cast<float>(panel.y), x, static_cast<float>(panel.y + panel.h), kGrid);
      p_.Text(TrimNumber(t / unit_.seconds).append(" ").append(unit_.name), 0, x,
              static_cast<float>(panel.y + panel.h + 6), kMuted, Align::Centre);
    }
  }

  void DrawHours(int top) {
    // The other 60 pixels of the block are left for the hour labels and space below the bars.
    const int h = kHoursHeight - 60;
    double most = 1;
    for (const PacingHour& hour : t_.hours) most = std::max(most, hour.median);
    const Panel panel{kLeft, top, width_ - kLeft - kRight, h, 0, std::ceil(most)};
    p_.Fill(panel.x, panel.y, panel.w, panel.h, kPanel);
    p_.Text("new milestones per hour (median run; red: some run had none)", 1, 30,
            static_cast<float>(top - 30), kInk);
    // The top of this axis is not rounded to the step, so the last line can lie below it: a
    // maximum of 5 gives a step of 2 and lines at 0, 2 and 4.
    const double yStep = std::max(1.0, NiceStep(panel.yMax, 4));
    for (double v = 0; v <= panel.yMax + 1e-9; v += yStep) {
      p_.Line(static_cast<float>(panel.x), panel.Y(v), static_cast<float>(panel.x + panel.w),
              panel.Y(v), kGrid);
      p_.Text(TrimNumber(v), 0, static_cast<float>(panel.x - 8), panel.Y(v), kInk, Align::End,
              Align::Centre);
    }
    const auto n = static_cast<int>(t_.hours.size());
    for (int i = 0; i < n; ++i) {
      const PacingHour& hour = t_.hours[static_cast<std::size_t>(i)];
      // Whole pixels, with the bar taking two thirds of the slot after a sixth of margin. At the
      // default width, 24 hours give slots of 45 pixels and bars of 30, starting 7 in.
      const int slot = panel.w / std::max(1, n);
      const int x = panel.x + i * slot + slot / 6;
      const float y = panel.Y(hour.median);
      p_.Fill(x, static_cast<int>(y), slot * 2 / 3, static_cast<int>(panel.Y(0) - y),
              hour.runsWithNone > 0 ? kNoneBar : kHourBar);
      p_.Text(std::string("h").append(std::to_string(i + 1)), 0, static_cast<float>(x + slot / 3),
              static_cast<float>(panel.y + panel.h + 6), kMuted, Align::Centre);
    }
  }

  Painter& p_;
  const PacingTable& t_;
  int width_, height_;
  double span_ = 1;
  report_axes::TimeUnit unit_{60, "min"};
};

// SDL_ttf counts its users, so this pairs with any other part of the program that uses it.
struct TtfSession {
  // Remembered so that the destructor gives back only a start that succeeded; an extra TTF_Quit
  // would upset the shared count.
  bool ok = TTF_Init() == 0;
  ~TtfSession() {
    if (ok) TTF_Quit();
  }
};

}  // namespace

namespace {

// Draws with `draw(painter)` on a software surface and writes it whole.
template <class Draw>
bool SaveDrawn(const std::filesystem::path& file, std::string* error, int width, int height,
               Draw draw) {
  // Always returns false, so a failing step can report and leave in one statement. The reason is
  // dropped when the caller passed no string.
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (width < 400 || height < 400 || width > 8192 || height > 8192)
    return fail("the report size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not between 400 and 8192");
  // Declared before everything that uses fonts, so it is destroyed last, after the painter has
  // closed them.
  TtfSession ttf;
  if (!ttf.ok) return fail(std::string("the font engine did not start: ") + TTF_GetError());
  // Declared before the renderer that draws on it, because locals are destroyed in reverse order
  // and the surface has to outlive the renderer.
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888),
      SDL_FreeSurface);
  if (!surface) return fail(SDL_GetError());
  std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> renderer(
      SDL_CreateSoftwareRenderer(surface.get()), SDL_DestroyRenderer);
  if (!renderer) return fail(SDL_GetError());
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
  {
    // The inner scope closes the fonts as soon as the drawing is finished.
    Painter painter(renderer.get());
    if (!painter.LoadFonts(error)) return false;
    draw(painter);
    // SDL may queue drawing commands, and presenting carries them out on the surface. It has to
    // come before the pixels are written to the file.
    SDL_RenderPresent(renderer.get());
  }
  std::string why;
  if (!WritePngWhole(surface.get(), file, &why)) return fail(why);
  return true;
}

}  // namespace

bool SaveBalanceReport(const BalanceTimeline& timeline, const std::filesystem::path& file,
                       std::string* error, int width, int height) {
  // Capturing by reference is fine here because SaveDrawn runs the callback before it returns.
  return SaveDrawn(file, error, width, height, [&](Painter& painter) {
    ReportDrawing(painter, timeline, width, height).Draw();
  });
}

bool SavePacingChart(const PacingTable& table, const std::filesystem::path& file,
                     std::string* error, int width) {
  // Held to the largest height SaveDrawn accepts. At 420 pixels plus 30 per row, up to 259 rows
  // stay within it.
  const int height = std::min(8192, PacingDrawing::HeightFor(table));
  return SaveDrawn(file, error, width, height,
                   [&](Painter& painter) { PacingDrawing(painter, table, width, height).Draw(); });
}

}  // namespace brickfield
