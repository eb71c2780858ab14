#pragma once
// The design-time form of TForm1: a top-most window whose title bar is all there is.
#include "common/program_title.hpp"
#include "platform/forms.hpp"

inline const platform::FormDescription kTForm1Form = {
    .className = "TForm1",
    .caption = kProgramTitle,
    .left = 400,
    .top = 300,
    .clientWidth = 104,
    .clientHeight = 48,
    .stayOnTop = true,
    .visible = true,
};

inline constexpr unsigned kTimer1Interval = 10;
inline constexpr bool kTimer1Enabled = true;
