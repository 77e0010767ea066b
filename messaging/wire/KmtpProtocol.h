// KmtpProtocol: the constants of the messaging wire protocol shared by both ends of a
// connection (the engine's protocol client and the stand-in messaging server): frame
// types, protocol name and version, the body scramble table and the size bounds.
// Plain constants; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Kestwin {

// Frame types (bits 7-4 of the header byte).
enum _KmtpType : uint8_t {
    KMTP_CONNECT = 1,
    KMTP_CONNACK = 2,
    KMTP_PUBLISH = 3,
    KMTP_PUBACK = 4,
    KMTP_QUERY = 5,
    KMTP_QUERYACK = 6,
    KMTP_QUERYCON = 7,
    KMTP_PINGREQ = 12,
    KMTP_PINGRESP = 13,
    KMTP_DISCONNECT = 14,
};

inline constexpr std::string_view kKmtpProtocolName = "Kwinet";
inline constexpr uint8_t kKmtpProtocolVersion = 3;
inline constexpr std::string_view kKmtpPackageVersion = "2.3.3";
// CONNECT's keep-alive value (sent low byte first).
inline constexpr uint16_t kKmtpKeepAlive = 10;

// Every body byte i is XORed with kKmtpScrambleTable[i % 8], both ways. Eight distinct
// non-zero bytes, so that a body sent or read without scrambling never looks right.
// This is the one definition: the client and the stand-in server both use it.
inline constexpr std::array<uint8_t, 8> kKmtpScrambleTable = {0x5A, 0xC3, 0x17, 0x8E, 0x3B, 0xF4, 0x69, 0xA2};

// Bounds on sizes that come from the network, applied before anything is allocated:
// the length field has at most four bytes, and a body longer than kKmtpMaxBodyLength
// is refused. The largest legitimate body is a pulled batch: voice messages carry
// their whole audio, so a backlog of them comes to several megabytes in one answer
// (forty one-minute messages are about 5 MB). A body's memory grows only as its bytes
// arrive, never from the announced length alone.
inline constexpr size_t kKmtpMaxLengthBytes = 4;
inline constexpr uint32_t kKmtpMaxBodyLength = 32u * 1024u * 1024u;
// Header byte, check byte and the longest length field.
inline constexpr size_t kKmtpMaxHeaderLength = 2 + kKmtpMaxLengthBytes;
inline constexpr size_t kKmtpMaxFrameLength = kKmtpMaxHeaderLength + kKmtpMaxBodyLength;

// The tag of PUBLISH and QUERY: eight characters at the start of the body.
inline constexpr size_t kKmtpTagLength = 8;

// PINGREQ is always these three bytes (the check byte equals the header because the
// length byte is 0).
inline constexpr std::array<uint8_t, 3> kKmtpPingRequest = {0xC0, 0xC0, 0x00};

// Header byte as written: type in bits 7-4, QoS in bits 2-1 (0 when above 3), bit 0 clear.
constexpr uint8_t KmtpHeaderByte(uint8_t type, uint8_t qos) {
    return static_cast<uint8_t>((type << 4) | (qos <= 3 ? (qos << 1) : 0));
}
constexpr uint8_t KmtpHeaderType(uint8_t header) { return header >> 4; }
constexpr bool KmtpHeaderDuplicate(uint8_t header) { return (header & 8) != 0; }
constexpr uint8_t KmtpHeaderQos(uint8_t header) { return (header >> 1) & 3; }

}  // namespace Kestwin
