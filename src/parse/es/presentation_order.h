// The order in which pictures are shown, for streams that carry no time
// stamps but number their pictures (an H.264 picture order count): each
// picture, taken in decoding order, is given the frame periods between its
// decoding and its showing. Pictures leave a decoder's buffer the way the
// standard's output process lets them: the lowest number first, once more
// pictures wait than the stream reorders.
#ifndef VINTREL_PARSE_PRESENTATION_ORDER_H
#define VINTREL_PARSE_PRESENTATION_ORDER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class CPresentationOrder {
public:
    struct Picture {
        int32_t order;  // larger is shown later (compared as serial numbers)
        bool restart;   // no picture before it is shown after it
        bool known;     // false: the picture is shown after those before it
    };

    // The most pictures that precede a picture in decoding order and follow
    // it in output order, where the stream states it; -1 when it does not,
    // and the first pictures show it. Taken before the first picture only.
    void SetReorderLimit(int32_t limit);
    // Takes the next picture in decoding order.
    void Push(const Picture& picture);
    // No picture follows: every held one gets its place.
    void Finish();
    size_t Held() const { return m_held.size(); }
    // Whether the first held picture has its place.
    bool FrontSettled() const { return !m_held.empty() && m_held.front().shown >= 0; }
    // Releases the first held picture, which must be settled: the frame
    // periods from its decoding to its showing.
    int32_t Pop();

private:
    struct Entry {
        Picture picture;
        int64_t shown = -1;  // place in output order, -1 while it waits
    };

    // The limit the held pictures show, when the stream states none.
    int32_t MeasuredLimit() const;
    void Decode(size_t index);
    void OutputLowest();
    void Start();

    std::deque<Entry> m_held;
    int32_t m_limit = -1;
    bool m_started = false;  // the limit is fixed and pictures are decoded
    size_t m_decoded = 0;    // held pictures already decoded
    uint64_t m_released = 0;
    int64_t m_shown = 0;     // pictures output so far
    int32_t m_lastOrder = 0;
    std::vector<uint64_t> m_waiting;  // decoding numbers of pictures not output yet
};

#endif
