// The Sample Dump messages as the driver builds and reads them, against bytes written out by hand
// from the standard.

#include "sampler/SampleDumpMessages.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<quint8>;

// Each sample is shifted by 32768 and its 16 bits sit at the top of three 7-bit groups. For
// example, 32767 becomes 0xFFFF << 5 = 0x1FFFE0, which splits into 7F 7F 60.
TEST(SampleDumpMessages, SamplesTravelAsThreeLeftJustifiedBytes)
{
    const struct {
        qint16 Sample;
        std::array<quint8, 3> Wire;
    } Rows[] = {
        {0, {0x40, 0x00, 0x00}},
        {-32768, {0x00, 0x00, 0x00}},
        {32767, {0x7F, 0x7F, 0x60}},
        {1, {0x40, 0x00, 0x20}},
        {-1, {0x3F, 0x7F, 0x60}},
    };
    for (const auto& Row : Rows) {
        EXPECT_EQ(sds::EncodeSample(Row.Sample), Row.Wire) << Row.Sample;
        EXPECT_EQ(sds::DecodeSample(Row.Wire.data()), Row.Sample) << Row.Sample;
    }
    // This round-trips every one of the 65536 values; ASSERT stops at the first failure instead of
    // reporting thousands.
    for (int Value = -32768; Value <= 32767; ++Value) {
        const std::array<quint8, 3> Wire = sds::EncodeSample(qint16(Value));
        ASSERT_EQ(sds::DecodeSample(Wire.data()), Value);
        // 16 bits left-justified in 21 leave the last five bits at zero.
        ASSERT_EQ(Wire[2] & 0x1F, 0) << "the low five bits of the last byte stay clear";
    }
}

TEST(SampleDumpMessages, HeaderRequestAndHandshakesMatchHandBuiltBytes)
{
    // Rate to period and back is not exact: 1e9 / 22676 is about 44099.5, so 44100 Hz comes back
    // as 44099.
    EXPECT_EQ(sds::PeriodOfRate(44100), 22676u);
    EXPECT_EQ(sds::RateOfPeriod(22676), 44099u);
    EXPECT_EQ(sds::RateOfPeriod(31250), 32000u);
    // Sample 300 (2C 02), 44.1 kHz (period 22676 ns: 14 31 01), 100 words (64 00 00), loop off.
    const Bytes Header{0xF0, 0x7E, 0x02, 0x01, 0x2C, 0x02, 0x10, 0x14, 0x31, 0x01, 0x64,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x7F, 0xF7};
    // BuildHeader takes no loop arguments, yet loop end comes out as the word count, 100, with
    // loop start 0.
    EXPECT_EQ(sds::BuildHeader(2, 300, 44100, 100), Header);
    sds::THeader Parsed;
    ASSERT_TRUE(sds::ParseHeader(Header.data(), Header.size(), Parsed));
    EXPECT_EQ(Parsed.SampleNumber, 300);
    EXPECT_EQ(Parsed.Format, 16);
    EXPECT_EQ(Parsed.PeriodNs, 22676u);
    EXPECT_EQ(Parsed.Words, 100u);
    // Too short: the header is 21 bytes.
    EXPECT_FALSE(sds::ParseHeader(Header.data(), 15, Parsed));
    Bytes Unterminated = Header;
    // Byte 20 is the closing F7.
    Unterminated[20] = 0x00;
    EXPECT_FALSE(sds::ParseHeader(Unterminated.data(), Unterminated.size(), Parsed));

    EXPECT_EQ(sds::BuildRequest(0, 5), (Bytes{0xF0, 0x7E, 0x00, 0x03, 0x05, 0x00, 0xF7}));
    // Packet 130 goes out as 02, the number taken modulo 128.
    EXPECT_EQ(sds::BuildHandshake(sds::Nak, 15, 130), (Bytes{0xF0, 0x7E, 0x0F, 0x7E, 0x02, 0xF7}));
    EXPECT_EQ(sds::SubIdOf(Header.data(), Header.size(), 2), sds::DumpHeader);
    // SubIdOf gives 0 for a message on a channel other than the one asked for.
    EXPECT_EQ(sds::SubIdOf(Header.data(), Header.size(), 3), 0) << "another device channel";

    // 0x4000 = 16384 is 0, 0, 1 in 7-bit groups, least significant first; zero still takes one
    // group.
    const sds::TPacked Packed = sds::Pack7(0x4000);
    EXPECT_EQ(Packed.Count, 3);
    EXPECT_EQ(Packed.Groups, (std::array<quint8, 4>{0, 0, 1, 0}));
    EXPECT_EQ(sds::Pack7(0).Count, 1);
}

TEST(SampleDumpMessages, APacketCarriesFortySamplesPaddedAndItsChecksum)
{
    const qint16 Samples[3] = {0, 32767, -32768};
    const Bytes Packet = sds::BuildPacket(4, 127, Samples, 3);
    // The packet is 5 header bytes, 40 × 3 data bytes, the checksum and F7, which makes 127.
    ASSERT_EQ(Packet.size(), 127u);
    EXPECT_EQ(Bytes(Packet.begin(), Packet.begin() + 14),
              (Bytes{0xF0, 0x7E, 0x04, 0x02, 0x7F, 0x40, 0x00, 0x00, 0x7F, 0x7F, 0x60, 0x00, 0x00, 0x00}));
    // The padding is 0x00 bytes, not the 40 00 00 that encodes sample 0.
    for (int i = 14; i < 125; ++i)
        EXPECT_EQ(Packet[i], 0) << "padding byte " << i;
    // 7E xor 02 xor cc xor pp xor the data: 7C ^ 04 ^ 7F ^ 40 ^ 7F ^ 7F ^ 60.
    EXPECT_EQ(Packet[125], quint8(0x7C ^ 0x04 ^ 0x7F ^ 0x40 ^ 0x7F ^ 0x7F ^ 0x60));
    EXPECT_EQ(Packet[126], 0xF7);
}

}  // namespace
