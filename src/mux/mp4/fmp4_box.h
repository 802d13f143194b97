// Boxes that only fragmented MP4 files have, on the base of the MP4 box tree:
// each names its own four-character code, and a container owns its children
// in the order they are written.
#ifndef VINTREL_MUX_FMP4_BOX_H
#define VINTREL_MUX_FMP4_BOX_H

#include <cstdint>
#include <memory>
#include <vector>

#include "mux/mp4/mp4_box.h"

class CFragBox : public CBox {
public:
    explicit CFragBox(const char* fourCc) : CBox(BOX_TYPE_COUNT), m_fourCc(fourCc) {}
    uint32_t WriteBoxHeader(CByteSink& out) override;

protected:
    const char* FourCc() const { return m_fourCc; }

private:
    const char* m_fourCc;
};

// A box that is only its children: moov, trak, mdia, minf, stbl, edts, mvex,
// moof, traf, mfra.
class CFragContainer : public CFragBox {
public:
    explicit CFragContainer(const char* fourCc) : CFragBox(fourCc) {}
    // Takes ownership and returns the child, which is written after the
    // children added before it.
    template <typename Box>
    Box* Add(std::unique_ptr<Box> child)
    {
        Box* raw = child.get();
        m_children.push_back(std::move(child));
        return raw;
    }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    std::vector<std::unique_ptr<CBox>> m_children;
};

// A box of fixed content bytes, given at construction.
class CFragLeaf : public CFragBox {
public:
    CFragLeaf(const char* fourCc, std::vector<uint8_t> content);
    uint32_t WriteData(CByteSink& out) override;

private:
    std::vector<uint8_t> m_content;
};

#endif
