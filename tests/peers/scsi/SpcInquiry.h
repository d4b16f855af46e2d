#pragma once
// Standard INQUIRY data of a SCSI target, as SPC lays it out: byte 0 peripheral qualifier (bits 7-5)
// and device type (bits 4-0), byte 2 version, byte 3 response format, byte 4 additional length, vendor
// at 8 (8 bytes), product at 16 (16 bytes), revision at 32 (4 bytes), all blank-padded ASCII.

#include <QtGlobal>

#include <span>
#include <string>
#include <vector>

namespace ScsiPeers {

// Device types of byte 0.
inline constexpr quint8 DirectAccessDevice = 0x00;
inline constexpr quint8 ProcessorDevice = 0x03;

// 36 bytes of standard data.
std::vector<quint8> StandardInquiry(quint8 DeviceType, const std::string& Vendor, const std::string& Product,
                                    const std::string& Revision);

// The allocation length of a 6-byte INQUIRY command (bytes 3 and 4, most significant first).
std::size_t InquiryAllocationLength(std::span<const quint8> Cdb);

// Operation codes the peers tell apart.
inline constexpr quint8 TestUnitReady = 0x00;
inline constexpr quint8 Inquiry = 0x12;

// Fixed-format sense data (response code 0x70) with a sense key and additional sense code.
std::vector<quint8> FixedSense(quint8 SenseKey, quint8 AdditionalCode);
inline constexpr quint8 IllegalRequest = 0x05;
inline constexpr quint8 InvalidOperationCode = 0x20;

}  // namespace ScsiPeers
