#pragma once

#include <string>

#include "platform/color.h"
#include "platform/object.h"

namespace brickfield {

class FloatWithEvent;
class Image;
class IntData;
class IntWithEvent;
class SpriteRenderer;
class Text;

/// One frame of a bar's glide: `from` moves toward `to` by the share dt × speed of the
/// remaining distance, clamped to 0..1, so it never overshoots.
float Glide(float from, float to, float dt, float speedChange);

/// Shows a float value asset as prefix + its general text (invariant culture), rewritten on
/// every change while enabled. Without a value or a label it does nothing.
/// The shipped content does not place it.
class TextFloatUI : public Component {
 public:
  FloatWithEvent* count = nullptr;
  Text* countText = nullptr;
  /// Prefix; may be empty.
  std::string _pref;

  void UpdateView(float newCount);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

/// Shows an int value asset in decimal, rewritten on every change while enabled.
/// The shipped content does not place it.
class TextIntUI : public Component {
 public:
  IntWithEvent* count = nullptr;
  Text* countText = nullptr;

  void UpdateView(int newCount);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

/// Shows an int data variable as prefix + decimal, rewritten on every change while enabled.
class TextIntDataUI : public Component {
 public:
  IntData* count = nullptr;
  Text* countText = nullptr;
  /// Prefix; may be empty.
  std::string _pref;

  void UpdateView(int newCount);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

/// A label that configured events set to an int.
/// The shipped content does not place it.
class TextUI : public Component {
 public:
  Text* _text = nullptr;

  void UpdateText(int count);

 protected:
  void Awake() override;
};

/// A filled image whose fill amount glides toward a target fraction.
class ImageBar : public Component {
 public:
  float _speedChange = 10;
  /// The filled image on the same object when left empty.
  Image* _image = nullptr;
  bool _startEmpty = false;
  /// The fraction the bar moves to.
  float _targetCount = 0;

  void SetPercent(float percent);
  /// Target 1 for true, 0 for false.
  void SetState(bool state);
  /// Target 1 and fill 1 at once, without gliding.
  void SetFull();
  /// Target 0 and fill 0 at once, without gliding.
  void SetEmpty();

 protected:
  void Awake() override;
  void Update() override;
};

/// A sprite whose width scale glides toward its start width × cur / max, optionally
/// coloured from the end colour (width 0) to the begin colour (width 1).
/// The shipped content does not place it.
class SpriteBar : public Component {
 public:
  float _speedChange = 10;
  SpriteRenderer* _image = nullptr;
  bool _changeColor = false;
  Color _beginColor;
  Color _endColor;
  IntWithEvent* curCount = nullptr;
  /// Must stay above 0: with 0 the bar has no target and holds its width.
  IntWithEvent* maxCount = nullptr;
  /// Begin minus end colour, per channel.
  float _differenceR = 0;
  float _differenceG = 0;
  float _differenceB = 0;
  /// The local width scale at start: the full width.
  float _beginLocalScaleX = 0;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
};

/// A tiled sprite whose size along one axis glides toward a fraction of its start size.
/// The shipped content does not place it.
class SpriteBarByTiled : public Component {
 public:
  enum class ScaleType { Width = 0, Height = 1 };

  ScaleType _scaleType = ScaleType::Width;
  float _speedChange = 10;
  /// The sprite renderer on the same object when left empty.
  SpriteRenderer* _spriteRenderer = nullptr;
  bool _startEmpty = false;
  /// The full size along the axis.
  float _beginSize = 0;
  /// The fraction the bar moves to.
  float _targetSize = 0;

  void SetPercent(float percent);
  void SetState(bool state);
  void SetFull();
  void SetEmpty();

 protected:
  void OnEnable() override;
  void Start() override;
  void Update() override;
};

}  // namespace brickfield
