#pragma once

// Geometry shared by the two port dialogs: one group of five labelled
// boxes, and the lamp and buttons below it.

#include "toolkit/types.h"

namespace varnel::ports::layout {

inline constexpr int kGroupWidth = 232;
inline constexpr int kGroupHeight = 166;
inline constexpr int kLabelLeft = 12;
inline constexpr int kLabelWidth = 76;
inline constexpr int kBoxLeft = 96;
inline constexpr int kBoxWidth = 120;
inline constexpr int kRowTop = 22;
inline constexpr int kRowPitch = 28;
inline constexpr int kRowHeight = 22;
inline constexpr int kButtonWidth = 80;
inline constexpr int kButtonHeight = 28;
inline constexpr int kLampSize = 20;

constexpr tk::Rect labelRow(int row)
{
    return {kLabelLeft, kRowTop + row * kRowPitch + 3, kLabelWidth, 18};
}

constexpr tk::Rect boxRow(int row)
{
    return {kBoxLeft, kRowTop + row * kRowPitch, kBoxWidth, kRowHeight};
}

} // namespace varnel::ports::layout
