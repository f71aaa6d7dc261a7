// The physics step of a play field: 100 balls (circles of radius 0.15 at 8 units a second)
// in a walled field with 100 static blocks, each ball reflecting off what it meets. Once
// through the layer (kinematic bodies with full contacts, colliders, a reflecting
// component, one engine frame per step) and once as a bare Box2D loop doing the same work;
// the ratio of the two is printed at the end.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"

namespace {

// Raised by every call to the replaced operator new below. Each benchmark subtracts a reading
// taken just before its timed loop. Code that calls malloc directly is not counted.
std::atomic<long long> allocations{0};

}  // namespace

// Counts heap allocations so the hot path can be shown to make none. Not inlined, so the
// compiler pairs these with each other rather than with malloc and free.
[[gnu::noinline]] void* operator new(std::size_t n) {
  // Relaxed order is enough: only the total matters, and no other data is published through the
  // counter.
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be mistaken here for running out of memory, so an empty
  // request asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace brickfield;

constexpr int kBalls = 100;
constexpr int kBlockColumns = 10;
constexpr int kBlockRows = 10;
constexpr float kRadius = 0.15f;
constexpr float kSpeed = 8.0f;
// Serves both as the fixed time step and as the length of each frame. At kSpeed a ball covers 8 *
// 0.02 = 0.16 units a step, slightly more than its radius.
constexpr float kStep = 0.02f;
constexpr float kHalfWidth = 3.0f;
constexpr float kHalfHeight = 5.0f;
constexpr float kWall = 0.2f;
constexpr glm::vec2 kBlockSize{0.4f, 0.2f};
constexpr int kBallLayer = 8;
// 50 steps of 0.02 s are one simulated second. Both benchmarks run them before reading their
// counters, so buffers that grow at the start are not charged to the measured steps.
constexpr int kWarmUpSteps = 50;

struct Layout {
  std::vector<glm::vec2> wallCenters, wallSizes, blocks, ballPositions, ballDirections;
};

// The generator has a fixed seed, so both benchmarks start from the same walls, blocks, balls and
// directions, and so does each repeated call of one benchmark.
Layout MakeLayout() {
  Layout l;
  // Centres lie half a thickness outside the field, which puts the inner faces exactly on its
  // edge: the left wall is centred at -3 - 0.1 = -3.1 and its inner face is at -3.0.
  l.wallCenters = {{-kHalfWidth - kWall / 2, 0},
                   {kHalfWidth + kWall / 2, 0},
                   {0, -kHalfHeight - kWall / 2},
                   {0, kHalfHeight + kWall / 2}};
  // The side walls are 10 + 0.4 = 10.4 high and so close the corners; the top and bottom ones, 6
  // wide, fit between them.
  l.wallSizes = {{kWall, 2 * kHalfHeight + 2 * kWall},
                 {kWall, 2 * kHalfHeight + 2 * kWall},
                 {2 * kHalfWidth, kWall},
                 {2 * kHalfWidth, kWall}};
  // Columns run from x = -2.25 to 2.25 and rows from y = 0.2 to 3.8. The gaps between blocks are
  // 0.1 across and 0.2 up, narrower than a ball's 0.3 diameter, so balls bounce off the grid
  // rather than pass through it.
  for (int r = 0; r < kBlockRows; ++r)
    for (int c = 0; c < kBlockColumns; ++c)
      l.blocks.push_back({-2.25f + 0.5f * c, 0.2f + 0.4f * r});
  std::mt19937 rng(7);
  // The margins keep every ball clear at the start: 0.3 from a wall is twice the radius, and a
  // ball at y = -0.5 reaches up to -0.35 while the lowest blocks begin at 0.1. Balls may overlap
  // one another, which is harmless as they do not collide.
  std::uniform_real_distribution<float> x(-kHalfWidth + 0.3f, kHalfWidth - 0.3f);
  std::uniform_real_distribution<float> y(-kHalfHeight + 0.3f, -0.5f);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  for (int i = 0; i < kBalls; ++i) {
    l.ballPositions.push_back({x(rng), y(rng)});
    const float a = angle(rng);
    l.ballDirections.push_back({std::cos(a), std::sin(a)});
  }
  return l;
}

// Mirrors d about the surface whose unit normal n points towards the ball. With d = (0.6, -0.8)
// and n = (0, 1) the dot product is -0.8 and the result is (0.6, 0.8). A direction already leaving
// the surface is returned unchanged, so two contacts with the same normal in one step do not turn
// the ball back into it.
glm::vec2 Reflect(glm::vec2 d, glm::vec2 n) {
  return glm::dot(d, n) < 0.0f ? d - 2.0f * glm::dot(d, n) * n : d;
}

// ---- through the layer

class Reflector : public Component {
 public:
  explicit Reflector(glm::vec2 direction) : direction_(direction) {}
  void Awake() override { body_ = GetComponent<Rigidbody2D>(); }
  // Asks for a target one step ahead of the body's current position, so a ball held back by a
  // contact goes on from where it really is.
  void FixedUpdate() override {
    body_->MovePosition(body_->position() + direction_ * kSpeed * kStep);
  }
  // Changes only the direction; the next FixedUpdate turns it into movement. The begin is counted
  // even when it carries no contact point.
  void OnCollisionEnter2D(const Collision2D& c) override {
    ++begins;
    if (c.contactCount() > 0) direction_ = Reflect(direction_, c.contacts[0].normal);
  }
  // Shared by all the balls and kept between calls of the benchmark, hence the reset in
  // BM_LayerStep.
  static inline long long begins = 0;

 private:
  glm::vec2 direction_;
  Rigidbody2D* body_ = nullptr;
};

void BuildField(Scene& s, const Layout& l) {
  s.physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
  for (std::size_t i = 0; i < l.wallCenters.size(); ++i) {
    GameObject& w = s.CreateObject("wall");
    w.transform().SetPosition(glm::vec3(l.wallCenters[i], 0));
    w.AddComponent<BoxCollider2D>(l.wallSizes[i]);
  }
  for (glm::vec2 p : l.blocks) {
    GameObject& b = s.CreateObject("block");
    b.transform().SetPosition(glm::vec3(p, 0));
    b.AddComponent<BoxCollider2D>(kBlockSize);
  }
  for (int i = 0; i < kBalls; ++i) {
    GameObject& ball = s.CreateObject("ball");
    ball.SetLayer(kBallLayer);
    ball.transform().SetPosition(glm::vec3(l.ballPositions[i], 0));
    // The body is added ahead of the Reflector, whose Awake looks it up on the same object and
    // whose FixedUpdate uses it without a check.
    ball.AddComponent<Rigidbody2D>(
        Rigidbody2DDef{.bodyType = RigidbodyType2D::Kinematic, .useFullKinematicContacts = true});
    ball.AddComponent<CircleCollider2D>(kRadius);
    ball.AddComponent<Reflector>(l.ballDirections[i]);
  }
}

// The scene builder captures the layout by reference, so the layout is declared before the engine
// and outlives it. The counters are reset after the warm-up and divided by the iterations, which
// gives figures per step.
void BM_LayerStep(benchmark::State& state) {
  const Layout layout = MakeLayout();
  Engine engine;
  engine.time().SetFixedDeltaTime(kStep);
  engine.RegisterScene("Field", [&](Scene& s) { BuildField(s, layout); });
  engine.LoadScene("Field");
  for (int i = 0; i < kWarmUpSteps; ++i) engine.Frame(kStep);
  Reflector::begins = 0;
  const long long before = allocations.load();
  for (auto _ : state) engine.Frame(kStep);
  const double steps = static_cast<double>(state.iterations());
  state.counters["allocs/step"] = static_cast<double>(allocations.load() - before) / steps;
  state.counters["begins/step"] = static_cast<double>(Reflector::begins) / steps;
}
BENCHMARK(BM_LayerStep)->Unit(benchmark::kMicrosecond);

// ---- bare Box2D

struct BareBall {
  // The body's user data points back at this record, so the record must not move while the world
  // is in use. caughtAt means something only while caught is true.
  b2Body* body = nullptr;
  glm::vec2 direction{0.0f};
  bool caught = false;
  b2Vec2 caughtAt{0.0f, 0.0f};
};

// The same rules as the layer: ball contacts only report, a ball stops where a contact
// began for the rest of that step, and each begin reflects it off the first point's normal.
class BareListener final : public b2ContactListener {
 public:
  // Box2D's world normal points from fixture A to fixture B. Negating it for A gives each ball a
  // normal pointing towards itself, as Reflect expects. A contact without points has no usable
  // normal and is skipped.
  void BeginContact(b2Contact* c) override {
    BareBall* a = BallOf(c->GetFixtureA());
    BareBall* b = BallOf(c->GetFixtureB());
    if (c->GetManifold()->pointCount == 0) return;
    b2WorldManifold wm;
    c->GetWorldManifold(&wm);
    const glm::vec2 n(wm.normal.x, wm.normal.y);
    if (a) Note(*a, -n);
    if (b) Note(*b, n);
  }
  // Disabling lasts only for the current solve, so it is repeated on every PreSolve. Otherwise the
  // solver would push the dynamic balls itself, on top of the reflection.
  void PreSolve(b2Contact* c, const b2Manifold*) override {
    if (BallOf(c->GetFixtureA()) || BallOf(c->GetFixtureB())) c->SetEnabled(false);
  }

  struct Hit {
    BareBall* ball;
    glm::vec2 normal;
  };
  std::vector<Hit> hits;

 private:
  // Null for walls and blocks, whose bodies keep the default user data of zero.
  static BareBall* BallOf(b2Fixture* f) {
    return reinterpret_cast<BareBall*>(f->GetBody()->GetUserData().pointer);
  }
  // The first contact of a step fixes where the ball stops; later ones still add a hit and so can
  // reflect it again. The position is only recorded here because the world is locked during
  // callbacks and the body cannot be moved.
  void Note(BareBall& ball, glm::vec2 n) {
    hits.push_back({&ball, n});
    if (!ball.caught) {
      ball.caught = true;
      ball.caughtAt = ball.body->GetPosition();
    }
  }
};

void BM_BareBox2DStep(benchmark::State& state) {
  const Layout layout = MakeLayout();
  b2World world(b2Vec2(0, 0));
  BareListener listener;
  // Clearing keeps the capacity, so recording hits allocates nothing as long as a step has no more
  // than 256.
  listener.hits.reserve(256);
  world.SetContactListener(&listener);
  auto addBox = [&](glm::vec2 at, glm::vec2 size) {
    b2BodyDef def;
    def.position.Set(at.x, at.y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(size.x / 2, size.y / 2);
    body->CreateFixture(&shape, 1.0f);
  };
  for (std::size_t i = 0; i < layout.wallCenters.size(); ++i)
    addBox(layout.wallCenters[i], layout.wallSizes[i]);
  for (glm::vec2 p : layout.blocks) addBox(p, kBlockSize);
  // Made at full size at once: the bodies hold pointers to these elements, and growing the vector
  // would leave them dangling.
  std::vector<BareBall> balls(kBalls);
  for (int i = 0; i < kBalls; ++i) {
    b2BodyDef def;
    // Box2D makes contacts only for pairs with at least one dynamic body, so kinematic balls would
    // never report the static walls and blocks.
    def.type = b2_dynamicBody;
    def.position.Set(layout.ballPositions[i].x, layout.ballPositions[i].y);
    def.gravityScale = 0;
    def.fixedRotation = true;
    def.allowSleep = false;
    def.bullet = true;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&balls[i]);
    balls[i].body = world.CreateBody(&def);
    balls[i].direction = layout.ballDirections[i];
    b2CircleShape circle;
    circle.m_radius = kRadius;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    fd.filter.categoryBits = 0x2;
    fd.filter.maskBits = 0xFFFF & ~0x2;  // balls do not meet balls
    balls[i].body->CreateFixture(&fd);
  }
  long long begins = 0;
  // The order matters: velocities are set from the directions and the caught flags and hits
  // cleared before the world steps. Afterwards caught balls go back to where they first touched,
  // and only then are the hits applied, so a reflection takes effect in the next step.
  auto step = [&] {
    for (BareBall& b : balls) {
      const glm::vec2 v = b.direction * kSpeed;
      b.body->SetLinearVelocity(b2Vec2(v.x, v.y));
      b.caught = false;
    }
    listener.hits.clear();
    world.Step(kStep, 8, 3);
    for (BareBall& b : balls)
      if (b.caught) b.body->SetTransform(b.caughtAt, 0.0f);
    for (const auto& h : listener.hits) h.ball->direction = Reflect(h.ball->direction, h.normal);
    begins += static_cast<long long>(listener.hits.size());
  };
  for (int i = 0; i < kWarmUpSteps; ++i) step();
  begins = 0;
  const long long before = allocations.load();
  for (auto _ : state) step();
  const double steps = static_cast<double>(state.iterations());
  state.counters["allocs/step"] = static_cast<double>(allocations.load() - before) / steps;
  state.counters["begins/step"] = static_cast<double>(begins) / steps;
}
BENCHMARK(BM_BareBox2DStep)->Unit(benchmark::kMicrosecond);

// Prints the usual table and also keeps one time per benchmark, for the ratio in main. With
// repetitions the mean is reported after the single runs and overwrites them.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // One figure per benchmark: the mean when repeated, else the single run.
    for (const Run& r : runs)
      if (r.aggregate_name.empty() || r.aggregate_name == "mean")
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto layer = reporter.times.find("BM_LayerStep");
  const auto bare = reporter.times.find("BM_BareBox2DStep");
  // A benchmark filter can leave either one out, and then there is no ratio to print. Both times
  // are in microseconds, the unit set on both benchmarks.
  if (layer != reporter.times.end() && bare != reporter.times.end() && bare->second > 0) {
    std::printf("layer step %.1f us, bare Box2D step %.1f us, ratio %.2f (target at most 1.3)\n",
                layer->second, bare->second, layer->second / bare->second);
  }
  benchmark::Shutdown();
  return 0;
}
