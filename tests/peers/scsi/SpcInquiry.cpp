/*
 * Builds SPC byte layouts: the 36-byte standard INQUIRY data, the allocation length of a 6-byte
 * INQUIRY command, and 18-byte fixed-format sense data.
 */
#include "tests/peers/scsi/SpcInquiry.h"

#include <algorithm>

namespace ScsiPeers {

namespace {

void PutText(std::vector<quint8>& Data, std::size_t Offset, std::size_t Width, const std::string& Text)
{
    for (std::size_t I = 0; I < Width; ++I)
        Data[Offset + I] = I < Text.size() ? static_cast<quint8>(Text[I]) : quint8(' ');
}

}  // namespace

std::vector<quint8> StandardInquiry(quint8 DeviceType, const std::string& Vendor, const std::string& Product,
                                    const std::string& Revision)
{
    std::vector<quint8> Data(36, 0);
    Data[0] = DeviceType & 0x1F;
    Data[2] = 0x05;  // SPC-3
    Data[3] = 0x02;  // response data format 2
    // The additional length counts the bytes after byte 4: 36 - 5 = 31.
    Data[4] = static_cast<quint8>(Data.size() - 5);
    PutText(Data, 8, 8, Vendor);
    PutText(Data, 16, 16, Product);
    PutText(Data, 32, 4, Revision);
    return Data;
}

std::size_t InquiryAllocationLength(std::span<const quint8> Cdb)
{
    if (Cdb.size() < 6)
        return 0;
    // A block shorter than 6 bytes gives 0. Otherwise byte 3 is the high byte: 0x01, 0x00 gives
    // 256.
    return (std::size_t{Cdb[3]} << 8) | Cdb[4];
}

std::vector<quint8> FixedSense(quint8 SenseKey, quint8 AdditionalCode)
{
    std::vector<quint8> Sense(18, 0);
    Sense[0] = 0x70;
    Sense[2] = SenseKey & 0x0F;
    // Additional sense length: the 10 bytes after byte 7, which makes 18 in all.
    Sense[7] = 10;
    Sense[12] = AdditionalCode;
    return Sense;
}

}  // namespace ScsiPeers
