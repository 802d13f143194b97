/*
 * Splits one transport packet into its header fields and a payload pointer that refers to the
 * caller's bytes and is only valid while they are.
 */
#include "parse/mpeg/ts_packet.h"

void ReadTsPacket(const uint8_t* bytes, TsPacket* packet)
{
    packet->pid = (bytes[1] & 0x1Fu) << 8 | bytes[2];
    packet->unitStart = (bytes[1] & 0x40) != 0;
    packet->payload = nullptr;
    packet->payloadLength = 0;
    const uint32_t control = (bytes[3] >> 4) & 0x03;
    if (control == 1) {
        packet->payload = bytes + 4;
        packet->payloadLength = kTsPacketSize - 4;
    } else if (control == 3) {
        // An adaptation field longer than the packet would put the payload
        // outside it.
        const uint32_t adaptation = 1u + bytes[4];
        // A length byte of 182 gives 183 and leaves one payload byte; 183 gives 184, so the
        // payload stays null.
        if (4 + adaptation >= kTsPacketSize)
            return;
        packet->payload = bytes + 4 + adaptation;
        packet->payloadLength = kTsPacketSize - 4 - adaptation;
    }
}
