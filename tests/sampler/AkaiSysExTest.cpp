// Byte layouts of the Akai system-exclusive messages the driver writes: names, numbers and headers.

#include "sampler/AkaiSysEx.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using akai::TName;

// Each name becomes twelve table indices. Digits map to 0–9, the space to 10, letters in either
// case to 11–36, and '#', '+', '-' and '.' to 37–40. Any other character becomes 10. Short names
// are padded with 10, and names past twelve characters are cut.
TEST(AkaiSysEx, NamesTravelAsTwelveCharacterIndices)
{
    // One case: a name and the twelve indices EncodeName must return for it.
    struct TCase {
        QString Name;
        TName Indices;
    };
    const TCase Cases[] = {
        {"Kick 01", {21, 19, 13, 21, 10, 0, 1, 10, 10, 10, 10, 10}},
        {"a_b", {11, 10, 12, 10, 10, 10, 10, 10, 10, 10, 10, 10}},                 // '_' is not in the table
        {"#+-.z9", {37, 38, 39, 40, 36, 9, 10, 10, 10, 10, 10, 10}},
        {"ABCDEFGHIJKLMN", {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},       // cut to 12
        {QString(), {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        EXPECT_EQ(akai::EncodeName(C.Name), C.Indices);
    }

    // DecodeName reverses the table and gives the upper-case letters padded with spaces to twelve
    // characters.
    QString Decoded;
    const TName Kick = akai::EncodeName("Kick 01");
    ASSERT_TRUE(akai::DecodeName(Kick.data(), Decoded));
    EXPECT_EQ(Decoded, "KICK 01     ");
    TName Bad = Kick;
    // 41 is one past the last index in the table, so the name no longer decodes.
    Bad[4] = 41;
    EXPECT_FALSE(akai::DecodeName(Bad.data(), Decoded));
    EXPECT_EQ(Decoded, "KICK 01     ") << "left as it was";
}

TEST(AkaiSysEx, RequestsCarryNumbersInSevenBitGroups)
{
    // Each number travels low seven bits first. For 259 that is 259 & 127 = 3, then 259 >> 7 = 2,
    // so it appears as "0302".
    EXPECT_EQ(akai::Request(akai::OpSampleListRequest), QByteArray::fromHex("f047000448f7"));
    EXPECT_EQ(akai::NumberRequest(akai::OpSampleHeaderRequest, 259), QByteArray::fromHex("f047000a480302f7"));
    // The sample number 259 appears as "0302" and the length 1500 as "5c0b": 1500 & 127 = 92
    // (0x5c) and 1500 >> 7 = 11 (0x0b).
    EXPECT_EQ(akai::SampleDataRequest(259, 1500), QByteArray::fromHex("f047000c480302000000005c0b00000100f7"));
    const QByteArray Keygroup = akai::KeygroupHeaderMessage(2, akai::KeygroupHeader(60, 61, "A"));
    EXPECT_EQ(Keygroup.size(), akai::KeygroupHeaderMessageBytes);
    EXPECT_EQ(Keygroup.left(10), QByteArray::fromHex("f0470009487f01020200"));  // byte 0 = 2 as 2, 0
    // After eight message bytes, each header byte is sent as two nibbles. Header byte 3 therefore
    // starts at 8 + 2 * 3 = 14, and 60 (0x3c) goes out as 0c 03.
    EXPECT_EQ(Keygroup.mid(8 + 2 * 3, 4), QByteArray::fromHex("0c030d03"));   // keys 60 and 61, low nibble first
}

// Every byte of the program and keygroup headers: the listed bytes, zero elsewhere.
TEST(AkaiSysEx, ProgramAndKeygroupHeadersHoldTheirFixedBytes)
{
    // Maps a byte offset in the program header to its expected value. Offsets left out of the map
    // must be zero.
    std::map<int, int> Program = {{0, 1},   {17, 31}, {18, 1},  {19, 59}, {20, 67}, {22, 255}, {23, 99},
                                  {25, 80}, {26, 20}, {29, 1},  {30, 99}, {33, 50}, {36, 30},  {39, 2},
                                  {42, 1},  {62, 16}, {63, 16}, {64, 16}, {70, 50}, {73, 2},   {98, 80},
                                  {99, 128}, {100, 224}};
    const int Block76[] = {8, 6, 12, 6, 3, 6, 6, 6, 5, 8, 10, 10, 5};
    // The thirteen bytes from offset 76 onward.
    for (int I = 0; I < 13; ++I)
        Program[76 + I] = Block76[I];
    const TName Drums = akai::EncodeName("Drums");
    // The program name "Drums" occupies offsets 3 to 14, encoded the same way EncodeName encodes
    // it.
    for (int I = 0; I < 12; ++I)
        Program[3 + I] = Drums[I];

    // Expected keygroup header. Offsets 3 and 4 hold the keys 59 and 61 passed to KeygroupHeader.
    std::map<int, int> Keygroup = {{0, 2},    {3, 59},   {4, 61},   {7, 99},   {13, 99},  {14, 99},  {15, 99},
                                   {21, 99},  {22, 99},  {23, 99},  {28, 19},  {30, 1},   {47, 127}, {54, 127},
                                   {55, 127}, {150, 50}, {156, 9},  {157, 50}, {158, 99}, {160, 255}, {168, 1},
                                   {169, 1},  {177, 99}, {180, 99}, {181, 99}, {182, 99}, {184, 99}, {185, 45},
                                   {191, 25}};
    const TName Kick = akai::EncodeName("Kick");
    // The keygroup name sits at offsets 34 to 45. Three twelve-byte blocks at 58, 82 and 106 hold
    // only the index 10, which the name table uses for a blank.
    for (int I = 0; I < 12; ++I) {
        Keygroup[34 + I] = Kick[I];
        for (const int Zone : {58, 82, 106})
            Keygroup[Zone + I] = 10;
    }
    // Four bytes of 255 at each of 78, 102 and 126.
    for (const int Zone : {78, 102, 126})
        for (int I = 0; I < 4; ++I)
            Keygroup[Zone + I] = 255;

    const akai::THeader P = akai::ProgramHeader("Drums", 59, 67);
    const akai::THeader K = akai::KeygroupHeader(59, 61, "Kick");
    // Checks every offset of both headers, so any stray non-zero byte fails with its offset shown.
    for (int I = 0; I < akai::HeaderBytes; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(P[I], Program.count(I) ? Program[I] : 0);
        EXPECT_EQ(K[I], Keygroup.count(I) ? Keygroup[I] : 0);
    }
}

}  // namespace
