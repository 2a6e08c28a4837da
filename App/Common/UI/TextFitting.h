#pragma once

// Every text of the window, captions and screen text alike, is squeezed to no less than this
// share of its natural width before it wraps or is cut, so that all of them read alike.
constexpr float minimumHorizontalScale = 0.7f;
