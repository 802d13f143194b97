// The order in which pictures are shown, for streams that carry no time
// stamps but number their pictures (an H.264 picture order count): each
// picture, taken in decoding order, is given the frame periods between its
// decoding and its showing.
#ifndef VINTREL_PARSE_PRESENTATION_ORDER_H
#define VINTREL_PARSE_PRESENTATION_ORDER_H

#include <cstddef>
#include <cstdint>
#include <deque>

class CPresentationOrder {
public:
    struct Picture {
        int32_t order;  // larger is shown later
        bool restart;   // no picture before it is shown after it
        bool known;     // false: the picture is shown where it is decoded
    };

    // The most pictures that follow a picture in decoding order and are shown
    // before it, where the stream states it; -1 when it does not, and the
    // pictures are held back until the delay shows in the stream.
    void SetReorderLimit(int32_t limit);
    // Takes the next picture in decoding order.
    void Push(const Picture& picture) { m_held.push_back(picture); }
    size_t Held() const { return m_held.size(); }
    // Whether enough pictures came after the first held one to place it.
    bool FrontSettled() const;
    // Releases the first held picture: the frame periods from its decoding
    // to its showing.
    int32_t Pop();

private:
    // Pictures of the front's run, released or held, shown before the held
    // picture at index.
    size_t ShownBefore(size_t index) const;
    int32_t FirstDelay() const;
    size_t Window() const;

    std::deque<Picture> m_held;
    int32_t m_limit = -1;
    int32_t m_delay = -1;  // frame periods every picture is shown after its decoding at least
    uint64_t m_released = 0;
    // Of the run of pictures since the last restart: how many were released
    // before the recent ones, and the orders of the recent ones. Older
    // pictures are shown before any held one.
    uint64_t m_runBase = 0;
    uint64_t m_runOlder = 0;
    std::deque<int32_t> m_runRecent;
};

#endif
