/*
 * Forwards to a heap mutex; a failed allocation leaves null without throwing.
 */
#include "platform.h"

#include <new>

namespace vt {

CLock::CLock() : m_mutex(new (std::nothrow) std::mutex) {}

void CLock::Lock()
{
    if (m_mutex)
        m_mutex->lock();
}

void CLock::Unlock()
{
    if (m_mutex)
        m_mutex->unlock();
}

}  // namespace vt
