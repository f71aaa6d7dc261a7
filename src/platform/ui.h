#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/screen.h"

namespace brickfield {

class Canvas;
class EventSystem;
class Graphic;
class Selectable;
struct Touch;
struct CanvasWalkFrame;

/// Nine anchor points of a box, for text alignment and layout child alignment.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};

/// What one pointer (a finger, the mouse, a scripted press) is doing, in screen pixels.
/// The event system keeps one per pointer for as long as it lives and updates it every
/// frame, so a handler may keep a pointer to it and read later deltas of the same press.
struct PointerEventData {
  int pointerId = -1;
  glm::vec2 position{0.0f};
  /// Movement since the previous frame.
  glm::vec2 delta{0.0f};
  glm::vec2 pressPosition{0.0f};
  int button = 0;
  /// The object that took the press (and gets the release).
  Ref<GameObject> pointerPress;
  /// The object that was hit when the press began.
  Ref<GameObject> rawPointerPress;
  /// The object under the pointer.
  Ref<GameObject> pointerEnter;
  Ref<GameObject> pointerDrag;
  /// The object of the previous press, for counting multi-clicks.
  Ref<GameObject> lastPress;
  int clickCount = 0;
  float clickTime = 0.0f;
  bool eligibleForClick = false;
  bool dragging = false;
  /// The pointer is down (a finger touching, the button held).
  bool down = false;
  EventSystem* eventSystem = nullptr;
};

// A component that also derives from one of these takes that event for its object: a press
// on a child goes up the parents to the nearest object with a handler. When no object up
// the chain has one, the object that was hit receives the event itself. Every enabled
// component of the receiving object gets the call (the hooks are virtual on Component).
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
};

/// The base of the interface components: each says what it is, so that a walk over an
/// interface tree needs one type test per component.
class InterfaceComponent : public Component {
 public:
  enum class Kind {
    RectTransform,
    Canvas,
    CanvasGroup,
    Graphic,
    Selectable,
    LayoutElement,
    LayoutGroup
  };
  virtual Kind interfaceKind() const = 0;
};

/// The rectangle of an interface object, placed inside its parent's rectangle (or the
/// canvas) by anchors, pivot, anchored position and size delta. Units are canvas pixels,
/// y up. The object's Transform follows it: its position is the pivot point, and a move of
/// the Transform by code is taken over as a new anchored position.
class RectTransform : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::RectTransform; }
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  /// Fractions (0..1) of the parent rectangle that the corners are anchored to.
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  /// The point (in fractions of the own rectangle) that the position refers to.
  glm::vec2 pivot{0.5f};
  /// The pivot's offset from the anchor reference point.
  glm::vec2 anchoredPosition{0.0f};
  /// The size beyond the distance between the anchors.
  glm::vec2 sizeDelta{100.0f};

  /// The rectangle in the object's own space: the pivot is the origin.
  Rect rect() const;
  /// The rectangle in canvas pixels (origin bottom left of the canvas), scale included.
  Rect worldRect();
  /// Whether a point in canvas pixels lies inside worldRect().
  bool Contains(glm::vec2 canvasPoint) { return worldRect().Contains(canvasPoint); }
  bool ContainsScreenPoint(glm::vec2 screenPoint);

  glm::vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  glm::vec2 offsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.0f) - pivot); }
  void SetOffsetMin(glm::vec2 value);
  void SetOffsetMax(glm::vec2 value);
  /// Makes the rectangle `size` long along `axis`, keeping the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  /// Anchors the rectangle to one edge of the parent, `inset` from it, `size` long.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  /// The rectangle this one is placed in: the parent's rect(), or the whole canvas.
  Rect parentRect() const;
  RectTransform* parentRectTransform() const;
  /// The canvas at the root of this interface tree, if any.
  Canvas* canvas() const;
  /// A root canvas's own rectangle always covers the whole canvas.
  bool drivenByCanvas() const;

  /// Writes the pivot point into the Transform (parents first). The fields win over a
  /// Transform moved since the last sync; otherwise such a move becomes the new anchored
  /// position. worldRect() syncs; so do the canvases before hit tests and drawing.
  void Sync() { SyncChain(); }

  void Awake() override { Sync(); }

 private:
  template <class F>
  friend void WalkCanvasTree(GameObject&, const CanvasWalkFrame&, const Rect&, bool, F&);

  Rect CanvasFrame() const;
  Rect RectIn(const Rect& parent, bool driven) const;
  glm::vec2 PivotIn(const Rect& parent, bool driven) const;
  void SyncIn(const Rect& parent, bool local, bool driven);
  /// Syncs the chain from the root down and returns rect().
  Rect SyncChain();

  std::uint64_t syncedVersion_ = 0;
  glm::vec2 syncedAnchored_{0.0f};
  bool synced_ = false;
};

/// The root of an interface tree: screen-space, drawn over the world. Canvas pixels are
/// screen pixels divided by the scale factor.
class Canvas : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::Canvas; }
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  /// Canvases draw in ascending order; later ones lie on top.
  int sortingOrder = 0;
  ScaleMode scaleMode = ScaleMode::ConstantPixelSize;
  /// The scale in ConstantPixelSize mode.
  float scaleFactor = 1.0f;
  /// ScaleWithScreenSize: the resolution the layout was made for, and how much the width
  /// (0) or the height (1) decides the scale.
  glm::vec2 referenceResolution{720.0f, 1280.0f};
  float matchWidthOrHeight = 0.0f;
  /// Expand: the scale of the axis that fits, so the canvas is at least the reference on
  /// both axes and a taller or wider screen adds room instead of shrinking the layout.
  enum class ScreenMatchMode { MatchWidthOrHeight, Expand };
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;

  glm::vec2 screenSize() const;
  /// The screen's safe area, in screen pixels.
  Rect safeArea() const;
  float effectiveScaleFactor() const;
  /// The canvas size in canvas pixels.
  glm::vec2 size() const { return screenSize() / effectiveScaleFactor(); }
  glm::vec2 ScreenToCanvasPoint(glm::vec2 p) const { return p / effectiveScaleFactor(); }
  glm::vec2 CanvasToScreenPoint(glm::vec2 p) const { return p * effectiveScaleFactor(); }

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;

  /// Lays out this canvas's tree (layout groups, parents first), syncs every rectangle and
  /// refreshes the selectables' tints.
  void UpdateLayout();
  /// UpdateLayout of every active root canvas; run before hit tests and drawing.
  static void ForceUpdateCanvases(Scene& scene);
  /// Active root canvases by sortingOrder (creation order among equals).
  static std::vector<Canvas*> RootCanvasesInDrawOrder(Scene& scene);
  /// Enabled graphics on active objects, in the order they are drawn: canvases by sorting
  /// order, then each tree parent first and children in sibling order.
  static std::vector<Graphic*> GraphicsInDrawOrder(Scene& scene);

  struct DrawnGraphic {
    Graphic* graphic;
    Canvas* canvas;
    /// In the canvas's pixels; CanvasToScreenPoint gives screen pixels.
    Rect rect;
    /// The canvas groups' alpha over the graphic (CanvasGroup::AlphaOf).
    float groupAlpha = 1.0f;
    /// The nearest selectable on the graphic's object or above it, and whether it is
    /// disabled (its own flag, its object, or the canvas groups over it).
    Selectable* control = nullptr;
    bool controlDisabled = false;

    /// The colour to draw with: the graphic's draw colour under its groups' alpha. The
    /// graphics of a disabled control are greyed (see Greyed), and its text also faded to
    /// 0.6 of its alpha, so that a control that cannot be used reads as such even when its
    /// colour states say otherwise.
    Color DrawColor() const;
    /// Where a text graphic sits in its box: its own alignment, except that a button's
    /// caption (a text on the button's object or a child of it) left at the default
    /// UpperLeft is centred.
    TextAnchor TextAlignment() const;
  };
  /// What the drawing code needs each frame, in one pass: lays out every canvas, then lists
  /// the graphics in drawing order with their rectangles.
  static std::vector<DrawnGraphic> DrawList(Scene& scene);
  /// The same into `out`, whose storage is kept from frame to frame.
  static void DrawList(Scene& scene, std::vector<DrawnGraphic>& out);
};

/// Moves a colour most of the way to its own grey and darkens it a little, alpha kept: how
/// the graphics of a disabled control are drawn.
Color Greyed(Color c);

/// Fades and locks a whole subtree.
class CanvasGroup : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::CanvasGroup; }
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  /// Groups above this one are not taken into account.
  bool ignoreParentGroups = false;

  /// The product of the alphas of the enabled groups on the object and its parents.
  static float AlphaOf(const GameObject& object);
  static bool AllowsInteraction(const GameObject& object);
  static bool AllowsRaycasts(const GameObject& object);
};

/// Which graphic a Graphic is, for code that handles each without a type test.
enum class GraphicType { Other, Image, Text };

/// Something drawn on a canvas.
class Graphic : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::Graphic; }
  virtual GraphicType graphicType() const { return GraphicType::Other; }
  Color color = Color::white;
  /// Whether pointer hit tests see it.
  bool raycastTarget = true;
  /// The hit tests see at least this much (canvas pixels) around the rectangle's centre: a
  /// small control's art with a finger-sized target.
  glm::vec2 hitMinSize{0.0f};
  /// Multiplied into the colour when drawn; a selectable sets it from its colour states.
  Color tint = Color::white;

  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  Canvas* canvas() const;
  /// The rectangle the hit tests see for one drawn at `drawn`, moved inside `screen` as far
  /// as it fits: a control at the screen's edge keeps its whole target.
  Rect HitRect(const Rect& drawn, const Rect& screen) const;
  /// The colour to draw with: colour times tint, alpha times the canvas groups' alpha.
  Color drawColor() const;
  /// drawColor() for a caller that knows the groups' alpha already (the draw list does).
  Color DrawColorWith(float groupsAlpha) const;
};

/// A box of colour, optionally a named shape, optionally partly filled.
class Image : public Graphic {
 public:
  GraphicType graphicType() const override { return GraphicType::Image; }
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial };

  /// The shape's name for the drawing code; empty is a plain rectangle.
  std::string sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  /// 0 fills from the left (or bottom, or top for Radial), 1 from the right (or top).
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;

  float fillAmount() const { return fillAmount_; }
  /// Clamped to 0..1.
  void SetFillAmount(float amount);
  /// The part of worldRect() that a Filled Horizontal or Vertical image shows; the whole
  /// rectangle for other types and for Radial.
  Rect FilledRect() const;

 private:
  float fillAmount_ = 1.0f;
};

/// A text label.
class Text : public Graphic {
 public:
  GraphicType graphicType() const override { return GraphicType::Text; }
  enum class HorizontalWrapMode { Wrap, Overflow };
  enum class VerticalWrapMode { Truncate, Overflow };
  enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

  Text() { color = Color{0.196f, 0.196f, 0.196f, 1.0f}; }

  std::string text;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1.0f;
  /// Shrinks or grows the font between the two sizes to fit the rectangle.
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
};

/// The colours a selectable tints its target graphic with, by state.
struct ColorBlock {
  Color normalColor = Color::white;
  Color highlightedColor{0.961f, 0.961f, 0.961f, 1.0f};
  Color pressedColor{0.784f, 0.784f, 0.784f, 1.0f};
  Color selectedColor{0.961f, 0.961f, 0.961f, 1.0f};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
  float colorMultiplier = 1.0f;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

/// The base of controls: interactable state, pointer state and colour states.
class Selectable : public InterfaceComponent, public PointerDownHandler, public PointerUpHandler {
 public:
  Kind interfaceKind() const override { return Kind::Selectable; }
  bool interactable = true;
  ColorBlock colors;
  /// Tinted by the state; the Graphic on the same object when left empty.
  Ref<Graphic> targetGraphic;

  /// interactable, active and enabled, and no canvas group above forbids it.
  bool IsInteractable() const;
  /// A pointer went down on it and has not been released (while it is interactable).
  bool isPressed() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isSelected() const { return selected_; }
  SelectionState currentSelectionState() const;
  Color stateColor() const;
  /// Writes stateColor() into the target graphic's tint.
  void RefreshTint() { RefreshTint(CanvasGroup::AllowsInteraction(gameObject())); }
  /// Makes it the event system's selected object.
  void Select();

  /// Called by the event system when selection moves to or away from this object.
  virtual void OnSelect();
  virtual void OnDeselect();

  void Awake() override;
  void OnDisable() override;
  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnPointerEnter(const PointerEventData& data) override;
  void OnPointerExit(const PointerEventData& data) override;

 protected:
  bool pointerDown_ = false;
  bool pointerInside_ = false;
  bool selected_ = false;

 private:
  template <class F>
  friend void WalkCanvasTree(GameObject&, const CanvasWalkFrame&, const Rect&, bool, F&);
  SelectionState StateWith(bool groupsAllow) const;
  Color StateColor(SelectionState state) const;
  void RefreshTint(bool groupsAllow);
};

/// A push button: a click is a press and a release on the same button while interactable.
class Button : public Selectable, public PointerClickHandler {
 public:
  Event<> onClick;

  void OnPointerClick(const PointerEventData& data) override;
};

/// A one-line text field. It takes the typed characters (Input::inputString) while focused;
/// a press on it focuses it, return or a press elsewhere ends the edit.
class InputField : public Selectable, public PointerClickHandler {
 public:
  enum class ContentType { Standard, IntegerNumber, DecimalNumber };

  ContentType contentType = ContentType::Standard;
  /// 0 means no limit.
  int characterLimit = 0;
  /// Shows the text; kept in step with it.
  Ref<Text> textComponent;
  /// Shown while the text is empty.
  Ref<Graphic> placeholder;
  /// Raised with the new text after every change.
  Event<const std::string&> onValueChanged;
  /// Raised with the text when an edit ends.
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  /// Sets the text (filtered by the content type and limit) and raises onValueChanged.
  void SetText(std::string_view value);
  void SetTextWithoutNotify(std::string_view value);
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  /// Ends the edit: raises onEndEdit.
  void DeactivateInputField();

  /// Whether `c` may be appended to `text` under `type`.
  static bool IsValidChar(ContentType type, std::string_view text, char c);

  void Start() override { RefreshView(); }
  void Update() override;
  void OnDisable() override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnPointerClick(const PointerEventData& data) override;

 private:
  std::string Filter(std::string_view value) const;
  void RefreshView();

  std::string text_;
  std::string original_;
  bool focused_ = false;
};

/// Inner margins, in canvas pixels.
struct RectOffset {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

/// Sizes that a layout group reads for a child whose size it controls; a negative value
/// is unset (0 for minimum and preferred, none for flexible).
class LayoutElement : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::LayoutElement; }
  bool ignoreLayout = false;
  float minWidth = -1.0f;
  float minHeight = -1.0f;
  float preferredWidth = -1.0f;
  float preferredHeight = -1.0f;
  /// Shares of free space.
  float flexibleWidth = -1.0f;
  float flexibleHeight = -1.0f;

  static float MinSize(const RectTransform& child, int axis);
  static float PreferredSize(const RectTransform& child, int axis);
  static float FlexibleSize(const RectTransform& child, int axis);
};

/// The base of layout groups: places the active child rectangles of its object. A layout
/// pass runs CalculateLayoutInputHorizontal, SetLayoutHorizontal,
/// CalculateLayoutInputVertical and SetLayoutVertical in that order; derived groups
/// override the steps they need. Positions along y are measured from the top edge.
class LayoutGroup : public InterfaceComponent {
 public:
  Kind interfaceKind() const override { return Kind::LayoutGroup; }
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  /// Collects the children to lay out; overrides call it first.
  virtual void CalculateLayoutInputHorizontal();
  virtual void CalculateLayoutInputVertical() {}
  virtual void SetLayoutHorizontal() {}
  virtual void SetLayoutVertical() {}
  /// One layout pass; does nothing without a RectTransform on the object.
  void Rebuild();
  /// Rebuild, unless nothing a pass reads (the group's size and settings, and the children
  /// it places with their rectangles and layout elements) changed since the last pass: a
  /// pass over unchanged inputs writes what is already there. True when it laid out.
  bool RebuildIfChanged();
  /// Passes run so far.
  std::uint64_t layoutPasses() const { return passes_; }
  /// RebuildIfChanged of every enabled group under an active root canvas, outer groups
  /// first: what hit tests need laid out, without walking the trees.
  static void LayOutChanged(Scene& scene);

  /// The children of the last collection that still exist, in sibling order.
  const std::vector<RectTransform*>& rectChildren() const;
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }

 protected:
  /// Places `child` `pos` from the left (axis 0) or top (axis 1) edge, keeping its size.
  void SetChildAlongAxis(RectTransform& child, int axis, float pos);
  /// Places `child` `pos` from the left (axis 0) or top (axis 1) edge, `size` long.
  void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size);
  /// Where content `requiredSpaceWithoutPadding` long starts along `axis`, by alignment.
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  /// 0, 0.5 or 1: the alignment's share of the free space before the content.
  float GetAlignmentOnAxis(int axis) const;

  /// Appends the derived type's settings to a layout key. False for a type this does not
  /// know the settings of, whose passes then always run.
  virtual bool PutSettings(std::vector<unsigned char>& key) const;

 private:
  /// What a pass reads, flat, into `key`; false when it cannot be known.
  bool PutInputs(std::vector<unsigned char>& key) const;

  std::vector<Ref<RectTransform>> children_;
  mutable std::vector<RectTransform*> live_;
  std::vector<unsigned char> inputs_;  // as the last pass left them
  bool inputsKnown_ = false;
  std::uint64_t passes_ = 0;
};

/// Shared by the horizontal and vertical groups: one row or column with spacing.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0.0f;
  /// Whether the group sets the children's sizes (to their slot) or only positions them.
  bool childControlWidth = false;
  bool childControlHeight = false;
  /// Whether free space is shared out among the children.
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

 protected:
  void SetChildrenAlongAxis(int axis, bool isVertical);
  bool PutSettings(std::vector<unsigned char>& key) const override;

 private:
  struct Sizes {
    float min, preferred, flexible;
  };
  Sizes ChildSizes(const RectTransform& child, int axis) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

/// Children in cells of a fixed size, row by row from the upper left by default.
class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class StartAxis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  glm::vec2 cellSize{100.0f};
  glm::vec2 spacing{0.0f};
  Corner startCorner = Corner::UpperLeft;
  StartAxis startAxis = StartAxis::Horizontal;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 protected:
  bool PutSettings(std::vector<unsigned char>& key) const override;

 private:
  void SetCellsAlongAxis(int axis);
};

/// Routes pointer input to the interface: one per scene. Each frame it reads the scene's
/// input (every touch is its own pointer, numbered by finger; without touches the left
/// mouse button is pointer -1), hit-tests the canvases and sends down, up, click, enter,
/// exit and drag to the objects under the pointers.
class EventSystem : public Component {
 public:
  static constexpr int kMousePointerId = -1;
  /// The pointer that Press() uses.
  static constexpr int kScriptedPointerId = -100;

  /// Movement (pixels) from the press position after which a held pointer drags.
  float pixelDragThreshold = 10.0f;
  /// Presses on the same object within this many seconds count as one multi-click.
  float multiClickTime = 0.3f;

  /// Whether the pointer is over an interface object that takes hits, or is holding a
  /// press that began on one (until it is released).
  bool IsPointerOverGameObject(int pointerId = kMousePointerId) const;
  /// The same question through the scene's event system; false when it has none.
  static bool IsPointerOverControl(Scene& scene, int pointerId = kMousePointerId);

  /// Presses and releases a pointer at the centre of `target`'s rectangle at once, through
  /// the same hit test and events as a finger. Returns whether the press landed on
  /// `target` (or a child of it); something drawn over it takes the press instead.
  bool Press(GameObject& target);
  /// Whether Press(target) would land on it: it is shown and nothing that takes hits lies
  /// over its centre. Nothing is pressed.
  bool Reaches(GameObject& target) const;

  /// The topmost graphic that takes hits at a screen point, or null; over one that takes no
  /// taps, the nearest control whose finger-sized target (hitMinSize) holds the point.
  Graphic* Raycast(glm::vec2 screenPoint) const;
  /// Every graphic that takes hits at the point, topmost first.
  std::vector<Graphic*> RaycastAll(glm::vec2 screenPoint) const;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* object);
  /// The data of a pointer seen so far, or null.
  const PointerEventData* pointer(int pointerId) const;

  void Update() override;
  void OnDisable() override;

 private:
  PointerEventData& Data(int pointerId);
  GameObject* HitObject(glm::vec2 screenPoint) const;
  Graphic* TopHit(glm::vec2 screenPoint) const;
  void ProcessTouch(const Touch& touch);
  void ProcessMouse();
  void PressPointer(PointerEventData& data, GameObject* hit);
  void ReleasePointer(PointerEventData& data, GameObject* hit, bool allowClick);
  void DragPointer(PointerEventData& data);
  void HandleEnterExit(PointerEventData& data, GameObject* entered);
  template <class F>
  void WalkHits(glm::vec2 screenPoint, F&& onHit) const;

  /// The root canvases by sorting order; the scene is searched again only in a new frame
  /// or after objects came or went.
  const std::vector<Canvas*>& Canvases() const;
  void LayOut() const;

  std::map<int, std::unique_ptr<PointerEventData>> pointers_;
  Ref<GameObject> selected_;
  mutable std::vector<Ref<Canvas>> canvasRefs_;
  mutable std::vector<Canvas*> canvases_;
  mutable std::int64_t canvasesFrame_ = -1;
  mutable std::size_t canvasesObjects_ = 0;
  glm::vec2 lastMouse_{0.0f};
};

}  // namespace brickfield
