// A small owned buffer that is initialised once; a failed initialisation is
// never tried again.
#ifndef VINTREL_WRITERS_WORK_BUFFER_H
#define VINTREL_WRITERS_WORK_BUFFER_H

#include <cstdint>
#include <memory>

class WorkBuffer {
public:
    int32_t Init(uint32_t size);
    bool ready() const { return m_ready; }
    uint8_t* data() { return m_data.get(); }
    uint32_t size() const { return m_size; }

private:
    bool m_ready = false;
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_size = 0;
};

#endif
