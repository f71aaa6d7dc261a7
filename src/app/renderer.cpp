/*
 * Carries out a scene's draw list on an SDL renderer and can save the result as a PNG. On each
 * Draw the pass builds the list from the scene, Submit turns its commands into recorder calls, and
 * the recorder's Finish ends the frame. Text lines, discs and steady boxes come from texture
 * caches that live across frames. The recorder is shared by these caches: textures dropped in
 * mid-frame are retired through it, as copies already recorded may name them. The screenshot path
 * runs the same Draw on a temporary software renderer over a plain surface.
 */
#include "app/renderer.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "app/draw_recorder.h"
#include "app/png_file.h"
#include "platform/draw_pass.h"
#include "platform/log.h"
#include "platform/lru_cache.h"
#include "platform/scene.h"

namespace brickfield {

namespace {

SDL_Color ToSdl(Rgba8 c) { return {c.r, c.g, c.b, c.a}; }

int TtfStyle(Text::FontStyle s) {
  switch (s) {
    case Text::FontStyle::Bold:
      return TTF_STYLE_BOLD;
    case Text::FontStyle::Italic:
      return TTF_STYLE_ITALIC;
    case Text::FontStyle::BoldAndItalic:
      return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
    case Text::FontStyle::Normal:
      break;
  }
  return TTF_STYLE_NORMAL;
}

/// The cache key of a line, written into `key` so that its storage is reused.
const std::string& LineKey(std::string& key, std::string_view text, int px, int style) {
  key.clear();
  AppendRaw(key, px, style);
  key += text;
  return key;
}

/// The textures of discs and steady boxes, made on first use and kept for later frames.
class ShapeTextures {
 public:
  ShapeTextures() = default;
  ShapeTextures(const ShapeTextures&) = delete;
  ShapeTextures& operator=(const ShapeTextures&) = delete;
  ~ShapeTextures() { Release(); }

  // Must run each frame before software(), Disc or Pane, which depend on the renderer, recorder
  // and frame number set here. Textures belong to one renderer, so a change of renderer drops them
  // all.
  void Begin(SDL_Renderer* r, DrawRecorder* out) {
    if (r != r_) {
      Release();
      SDL_RendererInfo info{};
      software_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    r_ = r;
    out_ = out;
    ++frame_;
    for (auto it = panes_.begin(); it != panes_.end();) {
      // A pane survives two frames without use: one last drawn in frame 10 is kept at the start of
      // 11 and 12 and destroyed at 13, since 10 + 2 < 13. It can be destroyed at once because no
      // copy of the new frame has been recorded yet.
      if (it->second.lastFrame + 2 < frame_) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        paneArea_ -= it->second.area;
        it = panes_.erase(it);
      } else {
        ++it;
      }
    }
    // A candidate counts only if it was asked for in the frame just before, so one seen in frame
    // 10 is kept through 11 and forgotten at 12.
    std::erase_if(paneCandidates_, [&](const auto& kv) { return kv.second + 1 < frame_; });
  }
  /// The software renderer draws into a surface that keeps its pixels between frames.
  bool software() const { return software_; }
  void Release() {
    for (auto& [diameter, disc] : discs_)
      if (disc.texture) SDL_DestroyTexture(disc.texture);
    discs_.clear();
    for (auto& [key, pane] : panes_)
      if (pane.texture) SDL_DestroyTexture(pane.texture);
    panes_.clear();
    paneArea_ = 0;
    paneCandidates_.clear();
  }

  // Names a disc by what it shows rather than by its texture pointer. The key must be built as in
  // Disc. The seed keeps a disc's id apart from that of a pane or a text line.
  static std::uint64_t DiscId(int d, SDL_Color color) {
    const std::uint64_t key = (static_cast<std::uint64_t>(d) << 32) | Packed(color);
    return HashBytes(&key, sizeof key, kDiscSeed);
  }

  struct DiscTexture {
    SDL_Texture* texture = nullptr;
    /// Its pixels, on the software renderer.
    std::shared_ptr<const CpuPixels> pixels;
  };

  /// A disc of diameter `d` in its own colour: an untinted copy is the software renderer's
  /// fast path.
  const DiscTexture* Disc(int d, SDL_Color color) {
    // Null tells Submit to draw nothing. A returned pointer holds until the map is cleared, as
    // adding entries to an unordered_map does not move the others.
    if (d < 1 || d > DrawList::kMaxDisc) return nullptr;
    const std::uint64_t key = (static_cast<std::uint64_t>(d) << 32) | Packed(color);
    // An entry without a texture marks a creation that failed, so the same disc is not tried again
    // until the cache is cleared.
    if (auto it = discs_.find(key); it != discs_.end())
      return it->second.texture ? &it->second : nullptr;
    // The whole cache goes at once when it is full; there is no order of use to choose a victim
    // by.
    if (discs_.size() >= kMaxDiscs) {
      // Copies of this frame may still name them.
      for (auto& [k, disc] : discs_)
        if (disc.texture) out_->Retire(disc.texture, std::move(disc.pixels));
      discs_.clear();
    }
    DiscTexture& made = discs_[key];
    SDL_Texture*& t = made.texture;
    t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, d, d);
    if (!t) return nullptr;
    // White with the covered fraction of each pixel as alpha (4 x 4 samples): smooth edges,
    // tinted at draw time.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(d) * d);
    const float radius = 0.5f * static_cast<float>(d);
    for (int y = 0; y < d; ++y)
      for (int x = 0; x < d; ++x) {
        // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel. For d = 1 the radius is 0.5 and the
        // four corner samples fall outside (0.375² + 0.375² = 0.28 > 0.25), so 12 of 16 are
        // covered.
        int covered = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx) {
            const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f;
            const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f;
            const float dx = px - radius, dy = py - radius;
            if (dx * dx + dy * dy <= radius * radius) ++covered;
          }
        // Scales the colour's own alpha by covered / 16, rounded to nearest by the + 8: 8 samples
        // of an opaque colour give (2040 + 8) / 16 = 128, and all 16 give 255. The RGB part is the
        // same in each pixel, so only alpha fades at the rim.
        const std::uint32_t a = static_cast<std::uint32_t>((covered * color.a + 8) / 16);
        pixels[static_cast<std::size_t>(y) * d + x] = (a << 24) | (Packed(color) & 0xFFFFFFu);
      }
    SDL_UpdateTexture(t, nullptr, pixels.data(), d * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    // The pixels are moved away here, so this has to come after the upload.
    if (software_)
      made.pixels = std::make_shared<const CpuPixels>(CpuPixels{d, d, std::move(pixels)});
    return &made;
  }

  /// A box that stays the same from frame to frame, as a copy of a texture of its own
  /// colour and size: the software renderer copies a plain texture faster than it fills
  /// short rows, and blends one about twice as fast as it blends a fill. A box is taken on
  /// the second frame running that asks for it, so fades and one-off frames make none.
  bool Pane(const SDL_FRect& rect, SDL_Color color) {
    // The software renderer cuts a float rectangle to whole pixels the same way.
    // A graphics card fills faster than it switches textures.
    if (!software_) return false;
    const int w = static_cast<int>(rect.w), h = static_cast<int>(rect.h);
    // Sixteen bits each is what the key below has room for: width in bits 48 to 63, height in 32
    // to 47 and the colour in the low 32. A larger side would run into its neighbour and make two
    // boxes share a texture.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
    // Its fill streams each row past the cache, which costs more than a copy on rows short
    // of the whole output; a translucent fill costs more per pixel than a copy at any size.
    if (color.a == 255 ? w >= kMaxOpaquePaneWidth : w * h < kMinPaneArea) return false;
    const std::uint64_t key =
        (static_cast<std::uint64_t>(w) << 48) | (static_cast<std::uint64_t>(h) << 32) |
        (static_cast<std::uint64_t>(color.r) << 24) | (static_cast<std::uint64_t>(color.g) << 16) |
        (static_cast<std::uint64_t>(color.b) << 8) | color.a;
    auto it = panes_.find(key);
    if (it == panes_.end()) {
      auto seen = paneCandidates_.find(key);
      // Read before the candidate's frame is overwritten on the next line, or it could not be
      // true. Two requests within one frame do not count as steady, because the stored number then
      // equals frame_.
      const bool steady = seen != paneCandidates_.end() && seen->second + 1 == frame_;
      paneCandidates_[key] = frame_;
      const std::int64_t area = static_cast<std::int64_t>(w) * h;
      // False means that nothing was drawn and the caller has to fill the box itself. A box
      // refused because the cache is full stays a candidate, so it is tried again in later frames.
      if (!steady || panes_.size() >= kMaxPanes || paneArea_ + area > kMaxPaneArea) return false;
      SDL_Texture* t =
          SDL_CreateTexture(r_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
      if (!t) return false;
      const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area), Packed(color));
      SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
      // An opaque pane replaces what is below it, so it needs no blending.
      SDL_SetTextureBlendMode(t, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      it = panes_.emplace(key, PaneTexture{t, frame_, area}).first;
      paneArea_ += area;
    }
    it->second.lastFrame = frame_;
    // The position is cut to whole pixels like the size, so the copy covers the same pixels as the
    // fill it stands in for: x = 10.7 and w = 40.9 give 10 and 40.
    const SDL_FRect dst{static_cast<float>(static_cast<int>(rect.x)),
                        static_cast<float>(static_cast<int>(rect.y)), static_cast<float>(w),
                        static_cast<float>(h)};
    out_->Copy(it->second.texture, HashBytes(&key, sizeof key, kPaneSeed), nullptr, dst);
    return true;
  }

 private:
  // Areas are in pixels: translucent boxes below 1024 are filled, and all panes together may hold
  // 4,194,304, which is 16 MiB at four bytes each.
  static constexpr int kMinPaneArea = 32 * 32;
  static constexpr int kMaxOpaquePaneWidth = 512;
  static constexpr std::size_t kMaxPanes = 512;
  static constexpr std::int64_t kMaxPaneArea = 4 << 20;
  static constexpr std::size_t kMaxDiscs = 256;
  static constexpr std::uint64_t kDiscSeed = 0x6469736373ull;
  static constexpr std::uint64_t kPaneSeed = 0x70616e6573ull;

  // The layout of SDL_PIXELFORMAT_ARGB8888, so the value can be stored as a texture pixel
  // directly: opaque red is 0xFFFF0000.
  static std::uint32_t Packed(SDL_Color c) {
    return (static_cast<std::uint32_t>(c.a) << 24) | (static_cast<std::uint32_t>(c.r) << 16) |
           (static_cast<std::uint32_t>(c.g) << 8) | c.b;
  }

  struct PaneTexture {
    SDL_Texture* texture;
    std::int64_t lastFrame;
    std::int64_t area;
  };
  SDL_Renderer* r_ = nullptr;
  DrawRecorder* out_ = nullptr;
  std::int64_t paneArea_ = 0;
  bool software_ = false;
  std::unordered_map<std::uint64_t, DiscTexture> discs_;
  std::unordered_map<std::uint64_t, PaneTexture> panes_;
  // The last frame in which each box without a texture was asked for.
  std::unordered_map<std::uint64_t, std::int64_t> paneCandidates_;
  std::int64_t frame_ = 0;
};

/// The interface font on SDL_ttf: sizes for layout and rasterised lines for drawing.
class TtfFont : public FontMetrics {
 public:
  struct Line {
    SDL_Texture* texture = nullptr;
    /// What it shows, for the recorder.
    std::uint64_t id = 0;
    /// Its pixels, when kept for blending on the CPU.
    std::shared_ptr<const CpuPixels> pixels;
  };

  TtfFont(Log& log, std::string path, std::size_t lineEntries, DrawRecorder& out)
      : log_(log),
        path_(std::move(path)),
        fonts_(48, [](TTF_Font*& f) { TTF_CloseFont(f); }),
        sizes_(4096, nullptr),
        // Copies of this frame may still name an evicted line.
        lines_(lineEntries, [&out](Line& l) { out.Retire(l.texture, std::move(l.pixels)); }) {
    ttf_ = TTF_Init() == 0;
  }
  ~TtfFont() override {
    // The caches are emptied here because their own destructors run only after this body, when
    // TTF_Quit would already have been called; fonts have to be closed before that.
    lines_.Clear();
    fonts_.Clear();
    if (ttf_) TTF_Quit();
  }

  // Does its work once and then repeats the first answer, so a failure is logged a single time and
  // the file is not tried again. It is also what fills data_: until it has run, Font returns null.
  bool Available() override {
    if (tried_) return ok_;
    tried_ = true;
    if (!ttf_) {
      log_.Error(std::string("text is not drawn: the font engine did not start: ") +
                 TTF_GetError());
      return false;
    }
    // Opened at the end so that tellg gives the size; the read then starts from the beginning. An
    // empty, missing or half-read file leaves data_ empty, which counts as no font.
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    data_.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    in.seekg(0);
    if (!data_.empty() && !in.read(data_.data(), size)) data_.clear();
    if (data_.empty()) {
      log_.Error("text is not drawn: cannot read the font " + path_);
      return false;
    }
    // Opening one size proves that the bytes really are a font.
    ok_ = Font(16, TTF_STYLE_NORMAL) != nullptr;
    if (!ok_) log_.Error("text is not drawn: cannot load the font " + path_);
    return ok_;
  }

  bool FaceAt(int px, Text::FontStyle style, Face& out) override {
    TTF_Font* font = Font(px, TtfStyle(style));
    if (!font) return false;
    out.height = TTF_FontHeight(font);
    out.lineSkip = TTF_FontLineSkip(font);
    return true;
  }

  // The cache is keyed by the Text::FontStyle value, while Font takes SDL_ttf's flags. A size that
  // cannot be measured is remembered as 0 x 0 like any other result.
  glm::ivec2 LineSize(std::string_view line, int px, Text::FontStyle style) override {
    const std::string& key = LineKey(key_, line, px, static_cast<int>(style));
    if (const glm::ivec2* known = sizes_.Find(key)) return *known;
    TTF_Font* font = Font(px, TtfStyle(style));
    int w = 0, h = 0;
    // SDL_ttf needs a terminated string, which a string_view does not promise.
    const std::string text(line);
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) w = h = 0;
    return sizes_.Insert(key, {w, h});
  }

  /// The line as a white texture, from the cache when it was drawn before; with its pixels
  /// too when `keepPixels`.
  const Line* Rasterise(SDL_Renderer* r, std::string_view text, int px, int style, bool keepPixels,
                        int& rasterised) {
    // Here `style` is a Text::FontStyle value held as an int, not SDL_ttf flags, hence the cast
    // back before Font. Failures return null and are not cached, so the line is tried again when
    // next drawn.
    const std::string& key = LineKey(key_, text, px, style);
    if (const Line* l = lines_.Find(key)) return l;
    TTF_Font* font = Font(px, TtfStyle(static_cast<Text::FontStyle>(style)));
    if (!font) return nullptr;
    const std::string line(text);
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return nullptr;
    Line made{SDL_CreateTextureFromSurface(r, s), HashBytes(key.data(), key.size(), kLineSeed), {}};
    // A surface in another format, or one that needs locking, yields a line without pixels; Submit
    // then hands the recorder a null pointer for them.
    if (keepPixels && s->format->format == SDL_PIXELFORMAT_ARGB8888 && SDL_MUSTLOCK(s) == 0) {
      auto pixels = std::make_shared<CpuPixels>();
      pixels->w = s->w;
      pixels->h = s->h;
      pixels->argb.resize(static_cast<std::size_t>(s->w) * s->h);
      // Copied row by row, since the surface's pitch may be larger than w * 4 while CpuPixels is
      // packed tightly.
      for (int y = 0; y < s->h; ++y)
        std::memcpy(pixels->argb.data() + static_cast<std::size_t>(y) * s->w,
                    static_cast<const char*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
      made.pixels = std::move(pixels);
    }
    SDL_FreeSurface(s);
    if (!made.texture) return nullptr;
    SDL_SetTextureBlendMode(made.texture, SDL_BLENDMODE_BLEND);
    // Counts only lines that were newly made; cache hits returned earlier.
    ++rasterised;
    return &lines_.Insert(key, made);
  }

  std::size_t lines() const { return lines_.size(); }

 private:
  static constexpr std::uint64_t kLineSeed = 0x6c696e6573ull;

  TTF_Font* Font(int px, int style) {
    if (data_.empty()) return nullptr;
    // A key of its own rather than key_: LineSize and Rasterise still hold a reference to key_
    // when they call this and insert under it afterwards.
    std::string key;
    AppendRaw(key, px, style);
    if (TTF_Font** f = fonts_.Find(key)) return *f;
    // The stream reads data_ in place and the open font goes on reading from it, so data_ must not
    // change or move while any font is open. The 1 below lets SDL_ttf close the stream.
    SDL_RWops* rw = SDL_RWFromConstMem(data_.data(), static_cast<int>(data_.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!f) return nullptr;
    // Set once per handle: the style is part of the key, so each style has a font of its own and
    // none is restyled between lines.
    TTF_SetFontStyle(f, style);
    return fonts_.Insert(key, f);
  }

  Log& log_;
  std::string path_;
  bool ttf_ = false;
  bool tried_ = false;
  bool ok_ = false;
  std::vector<char> data_;
  std::string key_;
  LruCache<TTF_Font*> fonts_;
  LruCache<glm::ivec2> sizes_;
  LruCache<Line> lines_;
};

}  // namespace

// The order of the members matters. The font's constructor reads `options` and keeps a reference
// to `out`, and the pass is built on the font, so each must be declared after what it uses; they
// are destroyed in reverse.
struct Renderer::Impl {
  Impl(SDL_Renderer* target, Log& log, RendererOptions opts)
      : r(target),
        options(std::move(opts)),
        font(log, options.fontPath, options.textCacheEntries, out),
        pass(font) {}

  /// Hands a frame's list to the recorder, making the textures it names.
  void Submit(const DrawList& list, FrameStats& stats);

  SDL_Renderer* r;
  RendererOptions options;
  // Before the font: its evicted lines are retired through the recorder.
  DrawRecorder out;
  TtfFont font;
  DrawPass pass;
  ShapeTextures shapes;
  std::vector<SDL_Vertex> vertices;
  /// What a software renderer made on a surface draws on (SDL does not say).
  SDL_Surface* surface = nullptr;
};

// Commands go out in list order, so later ones are drawn over earlier ones and a clip holds for
// those that follow it. A line or disc whose texture cannot be made is skipped and the rest of the
// frame goes on.
void Renderer::Impl::Submit(const DrawList& list, FrameStats& stats) {
  for (const DrawCommand& c : list.commands()) {
    switch (c.kind) {
      case DrawCommand::Kind::Clip: {
        const SDL_Rect clip{c.rect.x, c.rect.y, c.rect.w, c.rect.h};
        out.SetClip(&clip);
        break;
      }
      case DrawCommand::Kind::Fill: {
        const SDL_FRect rect{c.dst.x, c.dst.y, c.dst.w, c.dst.h};
        const SDL_Color color = ToSdl(c.color);
        // Only fills marked as shapes are offered to Pane; when it declines, the plain fill draws
        // the box.
        if (!c.shape || !shapes.Pane(rect, color))
          out.Fill(rect, color, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
        break;
      }
      case DrawCommand::Kind::Copy: {
        const SDL_FRect dst{c.dst.x, c.dst.y, c.dst.w, c.dst.h};
        if (c.image == DrawImage::TextLine) {
          const TtfFont::Line* line = font.Rasterise(r, list.TextOf(c), c.size, c.style,
                                                     shapes.software(), stats.textRasterised);
          if (line)
            out.Copy(line->texture, line->id, nullptr, dst, ToSdl(c.color), line->pixels.get());
          break;
        }
        // Two colours are in play: imageColor is baked into the disc's texture and selects it,
        // while c.color tints the copy.
        const SDL_Color disc = ToSdl(c.imageColor);
        const ShapeTextures::DiscTexture* t = shapes.Disc(c.size, disc);
        if (!t) break;
        const SDL_Rect src{c.rect.x, c.rect.y, c.rect.w, c.rect.h};
        out.Copy(t->texture, ShapeTextures::DiscId(c.size, disc), c.hasSrc ? &src : nullptr, dst,
                 ToSdl(c.color), t->pixels.get());
        break;
      }
      case DrawCommand::Kind::Triangles: {
        vertices.clear();
        // The command's vertices are copied to the front of the buffer, so its indices have to
        // count from its own first vertex: with first = 40 and count = 4, vertices 40 to 43 become
        // 0 to 3.
        for (std::uint32_t i = 0; i < c.count; ++i) {
          const DrawVertex& v = list.vertices()[c.first + i];
          vertices.push_back({{v.position.x, v.position.y}, ToSdl(v.color), {0.0f, 0.0f}});
        }
        out.Geometry(vertices.data(), static_cast<int>(vertices.size()),
                     list.indices().data() + c.firstIndex, static_cast<int>(c.indexCount));
        break;
      }
    }
  }
}

Renderer::Renderer(SDL_Renderer* target, Log& log, RendererOptions options)
    : impl_(std::make_unique<Impl>(target, log, std::move(options))) {}

Renderer::~Renderer() = default;

std::size_t Renderer::textCacheSize() const { return impl_->font.lines(); }

// The first call may read the font file, as Available does its loading on demand.
bool Renderer::hasFont() const { return impl_->font.Available(); }

TextLayout Renderer::LayOutText(const Text& text, glm::vec2 box, float pixelsPerUnit) {
  return impl_->pass.text().LayOut(text, box, pixelsPerUnit);
}

Viewport Renderer::FitOutput(glm::vec2 screen) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(impl_->r, &w, &h);
  return Viewport::Fit(screen, w, h);
}

// The list is built first, then the recorder begins, then the shapes, which are given that
// recorder; only after this does software() describe the current renderer. The recorder's figures
// are read after Finish, while Submit adds textRasterised itself.
void Renderer::Draw(Scene& scene) {
  Impl& m = *impl_;
  stats_ = {};
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(m.r, &outW, &outH);
  const DrawList& list = m.pass.Build(scene, outW, outH, m.options.letterbox);
  viewport_ = m.pass.viewport();
  const DrawPass::Stats& drawn = m.pass.stats();
  stats_.shapes = drawn.shapes;
  stats_.particles = drawn.particles;
  stats_.graphics = drawn.graphics;
  stats_.textLines = drawn.textLines;

  m.out.Begin(m.r, outW, outH);
  m.shapes.Begin(m.r, &m.out);
  if (m.shapes.software()) {
    SDL_Window* window = SDL_RenderGetWindow(m.r);
    // A surface named through DrawsOn comes first, then the window's own; with neither the
    // recorder gets null.
    m.out.DrawInto(m.surface ? m.surface : window ? SDL_GetWindowSurface(window) : nullptr);
  }
  m.Submit(list, stats_);
  m.out.Finish(m.shapes.software());
  const DrawRecorder::Stats& issued = m.out.stats();
  stats_.batches = issued.issued;
  stats_.redrawnPixels = issued.pixels;
  stats_.redrawnRects = issued.rects;
  stats_.wholeFrame = issued.full;
}

void Renderer::Invalidate() { impl_->out.Invalidate(); }

const std::vector<SDL_Rect>& Renderer::redrawnRects() const { return impl_->out.redrawn(); }

// The surface is only borrowed, so it must stay alive while this renderer draws, and it has to be
// set before Draw to have an effect there.
void Renderer::DrawsOn(SDL_Surface* surface) { impl_->surface = surface; }

bool RenderSceneToSurface(Scene& scene, SDL_Surface* surface, std::string* error,
                          const RendererOptions& options) {
  if (!surface) {
    if (error) *error = "no surface to draw on";
    return false;
  }
  SDL_Renderer* sr = SDL_CreateSoftwareRenderer(surface);
  if (!sr) {
    if (error) *error = std::string("cannot make a software renderer: ") + SDL_GetError();
    return false;
  }
  {
    // The inner block destroys this Renderer, and with it the cached textures, before
    // SDL_DestroyRenderer below takes away the renderer they belong to.
    Renderer renderer(sr, scene.log(), options);
    renderer.DrawsOn(surface);
    renderer.Draw(scene);
    // SDL may queue draw calls; the flush makes sure the pixels are in the surface before the
    // caller reads them.
    SDL_RenderFlush(sr);
  }
  SDL_DestroyRenderer(sr);
  return true;
}

bool SaveScreenshot(Scene& scene, const std::filesystem::path& file, int width, int height,
                    std::string* error, const RendererOptions& options) {
  // Returns false in every case so that callers can return its result directly, and puts the
  // file's name before the reason; a null `error` is allowed.
  auto fail = [&](std::string why) {
    if (error) *error = "cannot write the screenshot " + file.string() + ": " + std::move(why);
    return false;
  };
  // At the limit on both sides the surface takes 16384 * 16384 * 4 bytes, which is 1 GiB.
  constexpr int kMaxSide = 16384;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return fail("the size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not between 1 and " + std::to_string(kMaxSide));
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return fail(SDL_GetError());
  // Kept apart from `error` so that fail can put the file's name in front of it.
  std::string drawError;
  if (!RenderSceneToSurface(scene, surface, &drawError, options)) {
    SDL_FreeSurface(surface);
    return fail(drawError);
  }
  std::string why;
  const bool saved = WritePngWhole(surface, file, &why);
  // Freed before the result is looked at, so success and failure both release it.
  SDL_FreeSurface(surface);
  if (!saved) return fail(why);
  return true;
}

}  // namespace brickfield
