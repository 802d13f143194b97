// Non-key video frames of several formats carry no geometry of their own and
// take it over from the last key frame.
#ifndef VINTREL_PARSE_KEY_FRAME_CARRY_H
#define VINTREL_PARSE_KEY_FRAME_CARRY_H

#include "media/frame_info.h"

// Copies encoding, frame rate, width, height, field mode and encoding detail
// of keyFrame into record. A parser that carries more fields over copies
// those itself.
inline void CarryKeyFrameFields(const FrameInfo& keyFrame, FrameInfo* record)
{
    record->encoding = keyFrame.encoding;
    record->frameRate = keyFrame.frameRate;
    record->frameRateNum = keyFrame.frameRateNum;
    record->frameRateDen = keyFrame.frameRateDen;
    record->frameRateAssumed = keyFrame.frameRateAssumed;
    record->width = keyFrame.width;
    record->height = keyFrame.height;
    record->fieldMode = keyFrame.fieldMode;
    record->encodingDetail = keyFrame.encodingDetail;
}

// For parsers that keep the last key frame only for the carry-over: a key
// frame is remembered whole, any other frame gets its fields (all 0 before
// the first).
class CKeyFrameCarry {
public:
    void Apply(FrameInfo* record)
    {
        if (IsKeySubType(record->subType))
            m_saved = *record;
        else
            CarryKeyFrameFields(m_saved, record);
    }

private:
    FrameInfo m_saved{};
};

#endif
