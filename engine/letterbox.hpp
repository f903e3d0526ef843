#pragma once
// Where the game's 3:2 picture lies in an output of any shape; no SDL here.

namespace engine {

// A rectangle of an output, in its own units (pixels, or a window's points).
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest 3:2 rectangle of a `outW` x `outH` output, centred: the bars take the rest.
inline PictureRect fitPicture(int outW, int outH) {
    if (outW <= 0 || outH <= 0) return PictureRect{0, 0, outW, outH};
    PictureRect r;
    if (outW * 2 <= outH * 3) {
        r.w = outW;
        r.h = outW * 2 / 3;
    } else {
        r.h = outH;
        r.w = outH * 3 / 2;
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

// A point of the output as a logical point of the 480 x 320 screen (outside 0..480 and
// 0..320 where it lies in a bar). True when it lies on the picture.
inline bool outputToLogical(const PictureRect& picture, double px, double py, double& x, double& y) {
    x = picture.w > 0 ? (px - picture.x) * 480.0 / picture.w : 0;
    y = picture.h > 0 ? (py - picture.y) * 320.0 / picture.h : 0;
    return x >= 0 && x < 480 && y >= 0 && y < 320;
}

}  // namespace engine
