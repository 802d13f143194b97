// The process-wide table that maps parser handles (1 to 1023) to objects.
#ifndef VINTREL_PARSE_HANDLE_TABLE_H
#define VINTREL_PARSE_HANDLE_TABLE_H

#include <cstdint>
#include <memory>

#include "platform/platform.h"

// What the table holds: any parser object that can report its last error.
class CParserStatus {
public:
    virtual ~CParserStatus() = default;
    virtual int32_t GetLastError() = 0;
};

enum HandleKind : int32_t {
    HANDLE_FREE = -1,
    HANDLE_STREAM = 1,
    HANDLE_FILE = 2,
};

class CHandleTable {
public:
    static constexpr int32_t kSlots = 1024;

    static CHandleTable& Instance();

    CHandleTable() = default;
    ~CHandleTable();
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // Takes the object into the lowest free slot and returns its handle; -1
    // when no slot is free (the object then stays with the caller).
    int32_t Allocate(std::unique_ptr<CParserStatus>& object, int32_t kind);
    // Takes a reference; null for an invalid handle, another kind, or a handle
    // already destroyed.
    CParserStatus* Acquire(int32_t handle, int32_t kind);
    // Drops a reference; the last one deletes the object.
    bool Release(int32_t handle);
    // Drops the creation reference, once per handle; false for an invalid or
    // already destroyed handle.
    bool Destroy(int32_t handle);
    void Free(int32_t handle);
    void DestroyAll();
    // The object's last error under the slot lock; 1 for an invalid handle.
    int32_t LastError(int32_t handle);
    // The slot's reference count; -1 for a free slot or an invalid handle.
    int32_t RefCount(int32_t handle);

private:
    struct Slot {
        vt::CLock lock;
        std::unique_ptr<CParserStatus> object;
        int32_t kind = HANDLE_FREE;
        int32_t refCount = -1;
        bool destroyed = false;
    };

    static bool InRange(int32_t handle) { return handle >= 1 && handle < kSlots; }
    // Resets a slot whose lock the caller holds and hands back its object.
    static std::unique_ptr<CParserStatus> Empty(Slot& slot);
    bool Unreference(Slot& slot);

    Slot m_slots[kSlots];
};

#endif
