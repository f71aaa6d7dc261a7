// The flight panel: the clock, hull and battery gauges, the throttle, the side thrusters and
// their keys, the pointer to the pad and the nudge to lift off.
#include <string>

#include "content/level_builders.h"
#include "framework/input_controls.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace brickfield::level_build {

namespace names = level_names;

namespace {

// The top bar: the level's name, the clock, the gauges and the way out.
void BuildHudBar(UiBuilder& ui, Transform& h, LevelHud& read, Built& k) {
  // Positions below are relative to this bar, which fills the top 110 units. Every read-out made
  // here is stored in `read`, through which LevelHud reaches it.
  Image& bar = ui.Panel("TopBar", h, Place::At({0, kScreenH - 110}, {kScreenW, 110}),
                        Color::FromBytes(24, 28, 48, 220), "");
  Transform& bt = bar.transform();
  read._titleText = &ui.Label("LevelTitle", bt, Place::At({16, 56}, {200, 44}), "", kFont,
                              colors::kText, TextAnchor::MiddleLeft);
  read._timeText = &ui.Label("Clock", bt, Place::At({20, 10}, {200, 44}), "0.0 s", 30,
                             colors::kGold, TextAnchor::MiddleLeft);
  read._timeText->fontStyle = Text::FontStyle::Bold;
  // Makes caption, dark back and coloured fill as one set and returns the fill, which belongs to
  // the scene and so outlives the lambda. The back is 24 high against the caption's 38, and the
  // offset of 7 centres it.
  auto gauge = [&](const char* name, const char* caption, float y, Color color) {
    ui.Label(std::string(name) + "Caption", bt, Place::At({212, y}, {150, 38}), caption, kFont,
             colors::kDim, TextAnchor::MiddleRight);
    Image& back = ui.Panel(std::string(name) + "Back", bt, Place::At({370, y + 7}, {236, 24}),
                           Color::FromBytes(14, 16, 30), "");
    Image& fill = ui.Panel(name, back.transform(), Place::Fill(2), color, "");
    // A filled image shows a share of its width without being resized, which suits a gauge.
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Horizontal;
    return &fill;
  };
  read._hullBar = gauge("HullBar", "HULL", 60, colors::kGreen);
  read._batteryBar = gauge("BatteryBar", "BATTERY", 16, colors::kCrystal);
  Button& abort =
      ui.MakeButton(names::kAbort, bt, Place::At({620, 22}, {80, 66}), colors::kRed, "\u2715", 30);
  k.wire.OnClick(abort, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
}

// Throttle: a track with a handle dragged up and down; the up and down keys move it too.
void BuildThrottle(Scene& s, UiBuilder& ui, Transform& h, LevelHud& read, Built& k) {
  // Two sliders, one dragged and one driven by keys, feed the same ShipControls. The drag
  // component sits on the track, so the whole track is the touch area and not just the handle.
  Image& track = ui.Panel(names::kThrottle, h, Place::At({40, 60}, {120, 440}),
                          Color::FromBytes(24, 28, 48, 200));
  // Over the shaft: on a backing of its own, whatever the level's floor is.
  Image& throttleBack = ui.Panel("ThrottleReadout", h, Place::At({30, 504}, {140, 86}),
                                 Color::FromBytes(24, 28, 48, 235));
  throttleBack.raycastTarget = false;
  ui.Label("ThrottleCaption", throttleBack.transform(), Place::At({0, 2}, {140, 40}), "THRUST",
           kFont, colors::kDim);
  read._throttleText = &ui.Label("ThrottleValue", throttleBack.transform(),
                                 Place::At({0, 42}, {140, 40}), "0%", kFont, colors::kText);
  Image& rail = ui.Panel("Rail", track.transform(), Place::At({52, 20}, {16, 400}),
                         Color::FromBytes(60, 70, 110), "");
  // The rail is only a picture in the middle of the track (52 + 8 = 60, half of 120) and must not
  // take the touch from it.
  rail.raycastTarget = false;
  // Anchored to the bottom centre of the track, 10 units up: the resting place for zero thrust.
  GameObject& handleO = ui.Node(names::kThrottleHandle, track.transform(),
                                {.anchorMin = {0.5f, 0},
                                 .anchorMax = {0.5f, 0},
                                 .pivot = {0.5f, 0},
                                 .position = {0, 10},
                                 .size = {130, 70}});
  auto& handleImage = handleO.AddComponent<Image>();
  handleImage.color = colors::kOrange;
  handleImage.sprite = "rounded";
  ui.Label("Grip", handleO.transform(), Place::Fill(), "\u2261", 40, colors::kText);
  auto& drag = track.gameObject().AddComponent<SliderUI>();
  drag._active = true;
  drag._target = handleO.GetComponent<RectTransform>();
  drag._scale = kScreenH;
  // The handle's travel: track height less the handle less a margin of 10 at each end, 350 in all.
  // It moves from y 10 to 360, where its top edge reaches 430 of 440.
  drag._maxDistance = 440 - 70 - 20;
  // A second slider on an object of its own, with no handle assigned. It hangs under the panel and
  // so belongs to it like the visible controls.
  auto& keys = s.CreateObject("ThrottleKeys", &h).AddComponent<SliderUI>();
  keys._active = true;
  keys._test = true;
  keys._speedChange = 0.02f;
  keys._keyUp = KeyUp;
  keys._keyDown = KeyDown;
  // Both sliders are stored before the listeners are attached, so the first value reported finds
  // the controls complete.
  k.controls->_dragThrottle = &drag;
  k.controls->_keyThrottle = &keys;
  // The listeners capture the controls pointer by value, since `k` and the loop variable are gone
  // by the time a slider moves.
  for (SliderUI* slider : {&drag, &keys})
    slider->onChange.Add(k.controls, "SetThrottle",
                         [c = k.controls](float v) { c->SetThrottle(v); });
}

// Side thrusters: hold buttons, and the arrow keys (or A and D).
void BuildThrusters(Scene& s, UiBuilder& ui, Transform& h, Built& k) {
  // A thruster burns for as long as it is held, so a plain click is not enough: MyButton reports
  // press and release separately, and the release is what switches the thruster off again. The
  // side is captured by value, as `left` ends with the call.
  auto thruster = [&](const char* name, const char* caption, float x, bool left) {
    Button& b = ui.MakeButton(name, h, Place::At({x, 60}, {140, 140}), colors::kBlue, caption, 54);
    auto& hold = b.gameObject().AddComponent<MyButton>();
    hold.onPressDown.Add(k.controls, name, [c = k.controls, left] { c->Thruster(left, true); });
    hold.onPressUp.Add(k.controls, name, [c = k.controls, left] { c->Thruster(left, false); });
  };
  thruster(names::kThrustLeft, "\u25C0", 400, true);
  thruster(names::kThrustRight, "\u25B6", 560, false);
  // An InputKey holds a single key code, so every key gets its own object, named after the code:
  // 'a' is 97 and becomes "Key97". Arrow and letter of a side end in the same Thruster call as the
  // button on screen.
  auto key = [&](int code, bool left) {
    auto& k2 = s.CreateObject("Key" + std::to_string(code), &h).AddComponent<InputKey>();
    k2._key = code;
    k2.onKeyDown.Add(k.controls, "KeyDown", [c = k.controls, left] { c->Thruster(left, true); });
    k2.onKeyUp.Add(k.controls, "KeyUp", [c = k.controls, left] { c->Thruster(left, false); });
  };
  key(KeyLeft, true);
  key('a', true);
  key(KeyRight, false);
  key('d', false);
}

// The pointer to the pad, the speed and distance strip and the level's tip.
void BuildGuides(UiBuilder& ui, Transform& h, LevelHud& read) {
  // Centred on the point the pointer is placed at.
  GameObject& icon =
      ui.Node("PadPointer", h, {.pivot = {0.5f, 0.5f}, .position = {360, 640}, .size = {120, 120}});
  // The pointer floats over the flight, so its disc lets touches through. The word takes 60 to 98
  // and the distance 22 to 60, two lines that meet at the disc's middle.
  auto& disc = icon.AddComponent<Image>();
  disc.color = Color::FromBytes(20, 110, 58, 240);
  disc.sprite = "circle";
  disc.raycastTarget = false;
  ui.Label("PadPointerText", icon.transform(), Place::At({0, 60}, {120, 38}), "PAD", kFont,
           colors::kText);
  read._navText = &ui.Label("PadDistance", icon.transform(), Place::At({0, 22}, {120, 38}), "",
                            kFont, colors::kText);
  // LevelHud gets the icon and its distance text to pass on to the levels' navigation icons; until
  // then the icon stays hidden.
  read._navIcon = icon.GetComponent<RectTransform>();
  icon.SetActive(false);

  // Speed and the way to the pad, under the top bar; the level's tip below them.
  Image& readout = ui.Panel("FlightReadout", h, Place::At({190, 1100}, {510, 60}),
                            Color::FromBytes(24, 28, 48, 220));
  readout.raycastTarget = false;
  // Speed ends at x 242 and the pad text starts at 250, so the two cannot run into each other
  // within the strip's 510.
  read._speedText = &ui.Label("SpeedValue", readout.transform(), Place::At({12, 8}, {230, 44}),
                              "0.0 m/s", kFont, colors::kText, TextAnchor::MiddleLeft);
  read._padText = &ui.Label("PadValue", readout.transform(), Place::At({250, 8}, {250, 44}), "",
                            kFont, colors::kText, TextAnchor::MiddleRight);
  Image& tip =
      ui.Panel("LevelTip", h, Place::At({20, 1000}, {680, 92}), Color::FromBytes(24, 28, 48, 235));
  tip.raycastTarget = false;
  read._tipText =
      &ui.Label("LevelTipText", tip.transform(), Place::Fill(6), "", kFont, colors::kGold);
  read._tipText->lineSpacing = 0.9f;
  // The text and its backing are handed over separately: the backing is what gets switched, and
  // the text inside goes with it.
  read._tip = &tip.gameObject();
  tip.gameObject().SetActive(false);
}

}  // namespace

// LevelHud is added first because the helpers below fill in its pointers. The controls, play
// state, flow and wiring in `k` must exist before the call.
void BuildPlayHud(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  GameObject& hud = ui.Node("PlayHud", root, Place::Fill());
  // Switched off before any component is added, as LevelHud and IdleNudge still lack their
  // pointers at that moment.
  hud.SetActive(false);
  k.play->_stateUI.push_back(&hud);
  auto& read = hud.AddComponent<LevelHud>();
  read._controls = k.controls;
  read._curWorld = c.assets.curWorld;
  read._curLevel = c.assets.curLevel;
  // Points into the content instead of copying it, so that content has to outlive the panel.
  read._balance = &c.balance;
  Transform& h = hud.transform();

  BuildHudBar(ui, h, read, k);
  BuildThrottle(s, ui, h, read, k);
  BuildThrusters(s, ui, h, k);
  BuildGuides(ui, h, read);

  Image& nudge =
      ui.Panel("IdleNudge", h, Place::At({190, 700}, {500, 84}), Color::FromBytes(24, 28, 48, 235));
  nudge.raycastTarget = false;
  ui.Label("IdleNudgeText", nudge.transform(), Place::Fill(4),
           "Drag THRUST up or press \u2191\nto lift off", kFont, colors::kGold)
      .lineSpacing = 0.9f;
  // Sits on the panel, not on the nudge it switches, so that hiding the nudge does not stop the
  // check that brings it back.
  auto& nudger = hud.AddComponent<IdleNudge>();
  nudger._controls = k.controls;
  nudger._nudge = &nudge.gameObject();
  // The bar and the readouts stay at the top, the controls under the thumbs.
  UiBuilder::PinToTop(h, kScreenH, 640);
}

}  // namespace brickfield::level_build
