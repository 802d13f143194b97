// Non-key video frames rarely describe their pictures; they take the
// geometry of the last key frame.
#ifndef VINTREL_PARSE_KEY_FRAME_CARRY_H
#define VINTREL_PARSE_KEY_FRAME_CARRY_H

#include "media/frame_info.h"

class CKeyFrameCarry {
public:
    // A key frame is remembered whole; any other frame gets the encoding,
    // frame rate, size, field mode and encoding detail of the last one (all
    // 0 before the first).
    void Apply(FrameInfo* record)
    {
        if (IsKeySubType(record->subType)) {
            m_saved = *record;
            return;
        }
        record->encoding = m_saved.encoding;
        record->frameRate = m_saved.frameRate;
        record->width = m_saved.width;
        record->height = m_saved.height;
        record->fieldMode = m_saved.fieldMode;
        record->encodingDetail = m_saved.encodingDetail;
    }

private:
    FrameInfo m_saved{};
};

#endif
