#pragma once

// Geometry shared by the two port dialogs: one group of five labelled
// boxes, and the lamp and buttons below it.

#include "toolkit/types.h"

namespace varnel::ports::layout {

inline constexpr int kGroupWidth = 232;
inline constexpr int GroupHeight = 166;
inline constexpr int kLabelLeft = 12;
inline constexpr int kLabelWidth = 76;
inline constexpr int kBoxLeft = 96;
inline constexpr int BoxWidth = 120;
inline constexpr int kRowTop = 22;
inline constexpr int RowPitch = 28;
inline constexpr int RowHeight = 22;
inline constexpr int ButtonWidth = 80;
inline constexpr int ButtonHeight = 28;
inline constexpr int kLampSize = 20;

constexpr tk::Rect labelRow(int row)
{
    return {kLabelLeft, kRowTop + row * RowPitch + 3, kLabelWidth, 18};
}

constexpr tk::Rect boxRow(int row)
{
    return {kBoxLeft, kRowTop + row * RowPitch, BoxWidth, RowHeight};
}

} // namespace varnel::ports::layout
