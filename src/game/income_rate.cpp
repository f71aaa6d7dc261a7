#include "game/income_rate.h"

#include "game/balls.h"
#include "game/economy.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

void IncomeRate::OnEnable() {
  if (_arrows && !listening_) {
    _arrows->onEarnAction.Add<&IncomeRate::Earned>(this);
    listening_ = true;
  }
  Show();
}

void IncomeRate::OnDisable() {
  if (_arrows && listening_) _arrows->onEarnAction.Remove<&IncomeRate::Earned>(this);
  listening_ = false;
}

void IncomeRate::Earned(float earned) { open_ += earned; }

void IncomeRate::Update() {
  sliceTime_ += scene().time().deltaTime();
  // A long frame closes several slices; beyond the window they would all be empty anyway.
  for (int i = 0; i < kSlices && sliceTime_ >= kSliceSeconds; ++i) {
    sliceTime_ -= kSliceSeconds;
    CloseSlice();
  }
  // Starting from zero, a 6 second frame closes 20 slices and drops the remaining second.
  if (sliceTime_ >= kSliceSeconds) sliceTime_ = 0;
}

void IncomeRate::CloseSlice() {
  newest_ = (newest_ + 1) % kSlices;
  slices_[static_cast<std::size_t>(newest_)] = open_;
  open_ = 0;
  double sum = 0;
  for (double s : slices_) sum += s;
  // Divides by the whole window even before it has filled: 10 earned in the first second reads as
  // 2 per second.
  perSecond_ = static_cast<float>(sum / kWindowSeconds);
  Show();
}

void IncomeRate::Show() {
  if (!_text) return;
  // To a tenth, as the money is kept, and written as the money label above it; where the
  // words would not fit the line at the screen's type size, with the letters instead.
  const float rate = Round1(perSecond_);
  std::string label = NumberConverter::Convert(scene(), rate) + "/s";
  if (label.size() > kLongestLine) label = NumberConverter::ConvertShort(scene(), rate) + "/s";
  if (label != _text->text) _text->text = std::move(label);
}

}  // namespace brickfield
