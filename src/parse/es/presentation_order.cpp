#include "parse/es/presentation_order.h"

namespace {

// A decoder holds at most 16 frames; a stream that states no limit shows it
// within as many.
constexpr size_t kMostHeldFrames = 16;

// Orders compared as serial numbers, so that a count that keeps growing
// through a long stream may wrap: only orders of pictures a few apart are
// ever compared.
bool Earlier(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

}  // namespace

void CPresentationOrder::SetReorderLimit(int32_t limit)
{
    if (m_started)
        return;
    m_limit = limit > static_cast<int32_t>(kMostHeldFrames) ? static_cast<int32_t>(kMostHeldFrames) : limit;
}

void CPresentationOrder::Push(const Picture& picture)
{
    m_held.push_back(Entry{picture});
    if (!m_started) {
        // Without a stated limit the first run shows it, up to its end or
        // as many pictures as a decoder holds.
        const bool runEnded = picture.restart && m_held.size() > 1;
        if (m_limit >= 0 || runEnded || m_held.size() > kMostHeldFrames)
            Start();
        return;
    }
    Decode(m_held.size() - 1);
}

void CPresentationOrder::Finish()
{
    if (!m_started)
        Start();
    while (!m_waiting.empty())
        OutputLowest();
}

void CPresentationOrder::Start()
{
    if (m_limit < 0)
        m_limit = MeasuredLimit();
    m_started = true;
    for (size_t k = m_decoded; k < m_held.size(); ++k)
        Decode(k);
}

int32_t CPresentationOrder::MeasuredLimit() const
{
    int32_t limit = 0;
    for (size_t i = 1; i < m_held.size(); ++i) {
        if (m_held[i].picture.restart)
            break;
        int32_t later = 0;
        for (size_t j = 0; j < i; ++j)
            later += Earlier(m_held[i].picture.order, m_held[j].picture.order) ? 1 : 0;
        limit = later > limit ? later : limit;
    }
    return limit;
}

void CPresentationOrder::Decode(size_t index)
{
    Entry& e = m_held[index];
    if (e.picture.restart) {
        while (!m_waiting.empty())
            OutputLowest();
    }
    if (!e.picture.known)
        e.picture.order = static_cast<int32_t>(static_cast<uint32_t>(m_lastOrder) + 1u);
    m_lastOrder = Earlier(m_lastOrder, e.picture.order) || e.picture.restart ? e.picture.order : m_lastOrder;
    m_waiting.push_back(m_released + index);
    m_decoded = index + 1;
    while (m_waiting.size() > static_cast<size_t>(m_limit))
        OutputLowest();
}

void CPresentationOrder::OutputLowest()
{
    size_t lowest = 0;
    for (size_t k = 1; k < m_waiting.size(); ++k) {
        const Entry& a = m_held[m_waiting[k] - m_released];
        const Entry& b = m_held[m_waiting[lowest] - m_released];
        if (Earlier(a.picture.order, b.picture.order))
            lowest = k;
    }
    m_held[m_waiting[lowest] - m_released].shown = m_shown++;
    m_waiting.erase(m_waiting.begin() + static_cast<long>(lowest));
}

int32_t CPresentationOrder::Pop()
{
    if (!FrontSettled())
        return 0;
    const int64_t decoded = static_cast<int64_t>(m_released);
    const int64_t offset = m_held.front().shown + m_limit - decoded;
    m_held.pop_front();
    ++m_released;
    --m_decoded;
    return offset > 0 ? static_cast<int32_t>(offset) : 0;
}
