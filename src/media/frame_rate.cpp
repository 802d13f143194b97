#include "media/frame_rate.h"

namespace {

uint64_t Gcd(uint64_t a, uint64_t b)
{
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// How far a/b lies from c/d, relative to c/d, in millionths.
uint64_t MillionthsApart(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    const uint64_t left = a * d;
    const uint64_t right = c * b;
    const uint64_t diff = left > right ? left - right : right - left;
    return right == 0 ? UINT64_MAX : diff * 1000000 / right;
}

// A stamp a tick off in a frame of 3003 ticks is 0.033 % off.
constexpr uint64_t kSnapMillionths = 500;
constexpr uint64_t kMaxSnappedRate = 240;

}  // namespace

FrameRate ReducedFrameRate(uint64_t num, uint64_t den)
{
    if (num == 0 || den == 0)
        return FrameRate{};
    const uint64_t g = Gcd(num, den);
    num /= g;
    den /= g;
    if (num > UINT32_MAX || den > UINT32_MAX)
        return FrameRate{};
    return FrameRate{static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
}

FrameRate FrameRateFromTicks(uint64_t frames, uint64_t ticks, uint32_t clockRate)
{
    if (frames == 0 || ticks == 0 || clockRate == 0 || frames > UINT32_MAX || ticks > (uint64_t{1} << 40))
        return FrameRate{};
    const uint64_t num = frames * clockRate;
    // The nearest whole rate and the nearest n × 1000/1001 (24000/1001,
    // 30000/1001, ...), which lie a tenth of a percent apart: the closer
    // one wins.
    const uint64_t whole = (num + ticks / 2) / ticks;
    const uint64_t thousands = (num * 1001 / ticks + 500) / 1000;
    const uint64_t wholeApart = whole >= 1 ? MillionthsApart(num, ticks, whole, 1) : UINT64_MAX;
    const uint64_t ntscApart = thousands >= 1 ? MillionthsApart(num, ticks, thousands * 1000, 1001) : UINT64_MAX;
    if (wholeApart <= ntscApart && wholeApart <= kSnapMillionths && whole <= kMaxSnappedRate)
        return FrameRate{static_cast<uint32_t>(whole), 1};
    if (ntscApart <= kSnapMillionths && thousands <= kMaxSnappedRate)
        return ReducedFrameRate(thousands * 1000, 1001);
    return ReducedFrameRate(num, ticks);
}
