/*
 * Pins down how Callback keeps its listeners, each identified by a receiver plus either a member
 * function or a name. The first tests use plain objects to fix the calling order, which entry a
 * removal takes, and when changes made during a raise take effect. The last two run an engine and
 * keep a callback alive longer than the component it points to, so the entry has to disappear with
 * its receiver.
 */
#include "platform/events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Each call leaves one string made of id, operation and value, so "ao2" is Other called on a with
// 2.
struct Receiver {
  std::vector<std::string>* out;
  std::string id;
  void Hit(int v) { out->push_back(id + std::to_string(v)); }
  void Other(int v) { out->push_back(id + "o" + std::to_string(v)); }
};

TEST(CallbackTest, AddedTwiceRunsTwiceAndRemoveTakesTheMostRecent) {
  std::vector<std::string> out;
  Receiver a{&out, "a"}, b{&out, "b"};
  Callback<int> cb;
  cb.Add<&Receiver::Hit>(&a);
  cb.Add<&Receiver::Hit>(&b);
  cb.Add<&Receiver::Hit>(&a);
  cb.Invoke(1);
  EXPECT_EQ(out, (std::vector<std::string>{"a1", "b1", "a1"}));
  out.clear();
  cb.Remove<&Receiver::Hit>(&a);  // the last a, not the first
  cb.Add<&Receiver::Other>(&a);
  // The entries a, b, a have become a, b, and Other was appended. Had the first a been removed, b2
  // would come before a2.
  cb.Invoke(2);
  EXPECT_EQ(out, (std::vector<std::string>{"a2", "b2", "ao2"}));
  out.clear();
  cb.Remove<&Receiver::Other>(&b);  // no such pair: nothing happens
  cb.Remove(&a, "never added");
  cb.Invoke(3);
  EXPECT_EQ(out.size(), 3u);
}

TEST(CallbackTest, NamedOperationsAreIdentifiedByReceiverAndName) {
  int x = 0, y = 0;
  Callback<> cb;
  cb.Add(&x, "inc", [&] { ++x; });
  cb.Add(&y, "inc", [&] { ++y; });
  cb.Remove(&x, "inc");
  cb.Invoke();
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
}

TEST(CallbackTest, ChangesDuringARaiseApplyToTheNextRaise) {
  std::vector<std::string> out;
  Callback<> cb;
  int late = 0;
  cb.Add(&out, "first", [&] {
    out.push_back("first");
    cb.Add(&late, "late", [&] { ++late; });
    cb.Remove(&out, "second");
  });
  cb.Add(&out, "second", [&] { out.push_back("second"); });
  cb.Invoke();
  EXPECT_EQ(out, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(late, 0);
  cb.Invoke();
  // The second raise adds another "late" entry, but that one waits as well, so the count is 1 and
  // not 2.
  EXPECT_EQ(late, 1);
  EXPECT_EQ(out, (std::vector<std::string>{"first", "second", "first"}));
}

class Listener : public Component {
 public:
  // The counter lives outside the component, so it can still be read once the component is
  // destroyed.
  int* calls = nullptr;
  void OnPing() { ++*calls; }
};

TEST(CallbackTest, ListenerOfADestroyedComponentIsNeverCalled) {
  Engine engine(EngineConfig{.captureLog = true});
  Callback<> longLived;  // outlives the scene, like a data asset
  int calls = 0;
  engine.RegisterScene("S", [&](Scene& s) {
    auto& l = s.CreateObject("L").AddComponent<Listener>();
    l.calls = &calls;
  });
  Scene& s = engine.LoadScene("S");
  Listener* l = s.Find("L")->GetComponent<Listener>();
  longLived.Add<&Listener::OnPing>(l);
  longLived.Invoke();
  EXPECT_EQ(calls, 1);
  s.Destroy(*s.Find("L"));
  // Destruction takes effect at the end of a frame, so one has to run before the receiver is
  // really gone.
  engine.RunFrames(1);
  longLived.Invoke();  // the sanitizer build proves no dead receiver is touched
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(longLived.Count(), 0);
  // Reloading builds a new L that shares the counter but was never added to the callback, so the
  // count must stay at 1.
  engine.ReloadScene();
  engine.RunFrames(1);
  longLived.Invoke();
  EXPECT_EQ(calls, 1);
}

TEST(CallbackTest, AListenerAddedByNameGoesWithItsReceiver) {
  Engine engine(EngineConfig{.captureLog = true});
  Callback<> longLived;
  int calls = 0;
  engine.RegisterScene("S", [&](Scene& s) {
    auto& l = s.CreateObject("L").AddComponent<Listener>();
    l.calls = &calls;
  });
  Scene& s = engine.LoadScene("S");
  Listener* l = s.Find("L")->GetComponent<Listener>();
  longLived.Add(l, "OnPing", [l] { l->OnPing(); });  // no guard given: it is the receiver's
  longLived.Invoke();
  EXPECT_EQ(calls, 1);
  s.Destroy(*s.Find("L"));
  engine.RunFrames(1);
  longLived.Invoke();  // the sanitizer build proves the dead receiver is not touched
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(longLived.Count(), 0);
}

}  // namespace
}  // namespace brickfield
