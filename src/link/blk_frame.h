#pragma once
// Command framing and block sums shared by every sender (and by the simulated
// device, which must agree with them byte for byte).

#include <QByteArray>
#include <cstdint>

// XOR of the low eight bits of every character.
int XorChecksum(const QByteArray& text);
// "[" + payload + checksum as two upper-case hex digits + "]".
QByteArray FrameCommand(const QByteArray& payload);
// (1 + block[0] + ... + block[n-2]) mod 256; stored by callers in block[n-1].
uint8_t BlockSum(const uint8_t* block, int n);
