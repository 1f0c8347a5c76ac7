// The seven-segment digit as a picture, shared by the window and the web page: where each
// segment sits on the digit's face, and which of them the latch lights.
#pragma once

#include <array>
#include <cstdint>

#include "board/devices/segs.h"

namespace frontend {

constexpr int DIGIT_FACE_WIDTH = 72, DIGIT_FACE_HEIGHT = 112;

struct SegmentShape {
    std::uint8_t bit; // the Segs::Segment it shows
    char name; // 'a'..'g', or '.' for the point
    int x, y, w, h; // on the face, from its top left corner
};

// Segments a (top) to g (middle) and the point, each lit while its latch bit is 0.
constexpr std::array<SegmentShape, 8> digit_segments()
{
    using S = board::Segs;
    constexpr int t = 8, x0 = 10, x1 = 50, y0 = 10, y1 = 52, y2 = 94;
    constexpr int len = x1 - x0 - t;
    return { {
        { S::SEG_A, 'a', x0 + t, y0, len, t },
        { S::SEG_G, 'g', x0 + t, y1, len, t },
        { S::SEG_D, 'd', x0 + t, y2, len, t },
        { S::SEG_F, 'f', x0, y0 + t, t, y1 - y0 - t },
        { S::SEG_B, 'b', x1, y0 + t, t, y1 - y0 - t },
        { S::SEG_E, 'e', x0, y1 + t, t, y2 - y1 - t },
        { S::SEG_C, 'c', x1, y1 + t, t, y2 - y1 - t },
        { S::SEG_DP, '.', x1 + t + 4, y2, t, t },
    } };
}

} // namespace frontend
