// Where each picture of a video stream stands in output order, read from the
// picture's own bytes by its codec's rule: for containers that carry no
// presentation times and hand the pictures on in decoding order.
#ifndef VINTREL_PARSE_PICTURE_ORDER_READER_H
#define VINTREL_PARSE_PICTURE_ORDER_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "parse/es/presentation_order.h"

class CPictureOrderReader {
public:
    virtual ~CPictureOrderReader() = default;
    // The next picture in decoding order; known is false where its bytes do
    // not tell.
    virtual CPresentationOrder::Picture Read(const uint8_t* bytes, size_t length) = 0;
    // The reorder limit the stream states, as of the last Read; -1 where it
    // states none.
    int32_t ReorderLimit() const { return m_limit; }

protected:
    int32_t m_limit = -1;
};

// The reader of a video encoding (ENC_*): H.264 and H.265 by their picture
// order counts, MPEG-4 Part 2 by its VOP coding types; null for the others,
// whose pictures come in the order they are shown.
std::unique_ptr<CPictureOrderReader> CreatePictureOrderReader(uint32_t encoding);

#endif
