#include "parse/es/presentation_order.h"

#include <cstdint>

namespace {

// A decoder holds at most 16 frames; a stream that states no limit is
// held back that far.
constexpr size_t kMostHeldFrames = 16;
// Released pictures of a run compared with a held one; older ones are shown
// before it.
constexpr size_t kRecentOrders = 2 * kMostHeldFrames;

}  // namespace

void CPresentationOrder::SetReorderLimit(int32_t limit)
{
    if (m_released == 0 && m_delay < 0)
        m_limit = limit > static_cast<int32_t>(kMostHeldFrames) ? static_cast<int32_t>(kMostHeldFrames) : limit;
}

size_t CPresentationOrder::Window() const
{
    return m_limit >= 0 ? static_cast<size_t>(m_limit) : kMostHeldFrames;
}

bool CPresentationOrder::FrontSettled() const
{
    if (m_held.size() > Window())
        return true;
    for (size_t k = 1; k < m_held.size(); ++k) {
        if (m_held[k].restart)
            return true;
    }
    return false;
}

size_t CPresentationOrder::ShownBefore(size_t index) const
{
    const Picture& p = m_held[index];
    size_t start = index;
    while (start > 0 && !m_held[start].restart)
        --start;
    size_t count = 0;
    // The released pictures belong to the run of the held ones up to the
    // first restart among them.
    if (start == 0) {
        count = static_cast<size_t>(m_runOlder);
        for (int32_t order : m_runRecent)
            count += order < p.order ? 1 : 0;
    }
    for (size_t k = start; k < m_held.size(); ++k) {
        if (k > start && m_held[k].restart)
            break;
        if (k != index && m_held[k].known && m_held[k].order < p.order)
            ++count;
    }
    return count;
}

int32_t CPresentationOrder::FirstDelay() const
{
    if (m_limit >= 0)
        return m_limit;
    // The deepest reordering among the first pictures.
    int64_t delay = 0;
    uint64_t runStart = 0;
    for (size_t k = 0; k < m_held.size(); ++k) {
        if (m_held[k].restart)
            runStart = k;
        if (!m_held[k].known)
            continue;
        const int64_t shown = static_cast<int64_t>(runStart + ShownBefore(k));
        if (static_cast<int64_t>(k) - shown > delay)
            delay = static_cast<int64_t>(k) - shown;
    }
    return static_cast<int32_t>(delay);
}

int32_t CPresentationOrder::Pop()
{
    if (m_held.empty())
        return 0;
    if (m_delay < 0)
        m_delay = FirstDelay();
    const Picture p = m_held.front();
    if (p.restart) {
        m_runBase += m_runOlder + m_runRecent.size();
        m_runOlder = 0;
        m_runRecent.clear();
    }
    const uint64_t decoded = m_released;
    const uint64_t shown = p.known ? m_runBase + ShownBefore(0) : decoded;
    m_held.pop_front();
    m_runRecent.push_back(p.known ? p.order : INT32_MIN);
    if (m_runRecent.size() > kRecentOrders) {
        m_runRecent.pop_front();
        ++m_runOlder;
    }
    ++m_released;
    const int64_t offset = static_cast<int64_t>(shown) + m_delay - static_cast<int64_t>(decoded);
    return offset > 0 ? static_cast<int32_t>(offset) : 0;
}
