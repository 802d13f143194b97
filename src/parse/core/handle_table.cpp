/*
 * Maps small integer handles to parser objects and counts the references to each, with one lock
 * per slot. Allocate stores an object with one reference, Acquire adds one that the caller must
 * give back through Release, and Destroy drops the first. The object goes when the count falls
 * below 1, so a call in progress keeps it alive.
 */
#include "parse/core/handle_table.h"

#include "media/parser_codes.h"

namespace {

// Built when the library is loaded, before any caller can run.
CHandleTable g_handleTable;

}  // namespace

CHandleTable& CHandleTable::Instance()
{
    return g_handleTable;
}

CHandleTable::~CHandleTable()
{
    DestroyAll();
}

int32_t CHandleTable::Allocate(std::unique_ptr<CParserStatus>& object, int32_t kind)
{
    if (!object)
        return -1;
    // Slot 0 is skipped, so 0 is not a valid handle. The lowest free slot wins, and handles are
    // reused.
    for (int32_t handle = 1; handle < kSlots; ++handle) {
        Slot& slot = m_slots[handle];
        vt::CScopedLock hold(slot.lock);
        if (slot.object)
            continue;
        // The object is moved only here; when the table is full the caller still owns it.
        slot.object = std::move(object);
        slot.kind = kind;
        slot.refCount = 1;
        slot.destroyed = false;
        return handle;
    }
    return -1;
}

CParserStatus* CHandleTable::Acquire(int32_t handle, int32_t kind)
{
    if (!InRange(handle))
        return nullptr;
    Slot& slot = m_slots[handle];
    vt::CScopedLock hold(slot.lock);
    // After a destroy no new reference is given, though existing ones may still be running out.
    if (!slot.object || slot.kind != kind || slot.destroyed)
        return nullptr;
    ++slot.refCount;
    return slot.object.get();
}

std::unique_ptr<CParserStatus> CHandleTable::Empty(Slot& slot)
{
    // The caller must hold the slot's lock. The object is handed back so that it can be deleted
    // after unlocking.
    std::unique_ptr<CParserStatus> object = std::move(slot.object);
    slot.kind = HANDLE_FREE;
    slot.refCount = -1;
    slot.destroyed = false;
    return object;
}

bool CHandleTable::Unreference(Slot& slot)
{
    // Declared outside the locked block, so the object's destructor runs with the lock released.
    std::unique_ptr<CParserStatus> doomed;
    {
        vt::CScopedLock hold(slot.lock);
        if (!slot.object)
            return false;
        if (--slot.refCount < 1)
            doomed = Empty(slot);
    }
    return true;
}

bool CHandleTable::Release(int32_t handle)
{
    return InRange(handle) && Unreference(m_slots[handle]);
}

bool CHandleTable::Destroy(int32_t handle)
{
    if (!InRange(handle))
        return false;
    Slot& slot = m_slots[handle];
    std::unique_ptr<CParserStatus> doomed;
    vt::CScopedLock hold(slot.lock);
    // A second destroy must not take away a reference that a call in progress
    // still holds.
    if (!slot.object || slot.destroyed)
        return false;
    // With one call in progress the count is 2: this brings it to 1, and that call's Release frees
    // the object.
    slot.destroyed = true;
    if (--slot.refCount < 1)
        doomed = Empty(slot);
    hold.Release();
    return true;
}

void CHandleTable::Free(int32_t handle)
{
    if (!InRange(handle))
        return;
    std::unique_ptr<CParserStatus> doomed;
    Slot& slot = m_slots[handle];
    vt::CScopedLock hold(slot.lock);
    // The reference count is ignored, so pointers from Acquire are no longer valid after this.
    doomed = Empty(slot);
    hold.Release();
}

void CHandleTable::DestroyAll()
{
    for (int32_t handle = 1; handle < kSlots; ++handle)
        Free(handle);
}

int32_t CHandleTable::LastError(int32_t handle)
{
    if (!InRange(handle))
        return PARSER_INVALID_HANDLE;
    Slot& slot = m_slots[handle];
    vt::CScopedLock hold(slot.lock);
    // Only streams and files report an error here; other kinds count as invalid handles.
    if (!slot.object || (slot.kind != HANDLE_STREAM && slot.kind != HANDLE_FILE))
        return PARSER_INVALID_HANDLE;
    return slot.object->GetLastError();
}

int32_t CHandleTable::RefCount(int32_t handle)
{
    if (!InRange(handle))
        return -1;
    Slot& slot = m_slots[handle];
    vt::CScopedLock hold(slot.lock);
    // An emptied slot reports -1, the same as a handle out of range.
    return slot.refCount;
}
