/*
 * Reads the pixel size straight from the header bytes of the shipped hint pictures and compares it
 * with fixed values, without decoding any image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// Width and height from the IHDR chunk that every PNG starts with.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Signature, chunk length and chunk type take 16 bytes; width and height follow with 4 each.
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    EXPECT_TRUE(in) << path;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 3), "PNG") << path;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 12), 4), "IHDR") << path;
    // PNG stores numbers with the high byte first: 0, 0, 1, 162 gives 256 + 162 = 418.
    auto be32 = [&](int at) {
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
               head[at + 3];
    };
    return {be32(16), be32(20)};
}

TEST(HintPictures, ShipInTheSizesTheDialogExpects) {
    const std::string data = std::string(KS6_SOURCE_DIR) + "/resources/Data/";
    EXPECT_EQ(PngSize(data + "Hint_Transfer.png"), std::make_pair(236u, 164u));
    EXPECT_EQ(PngSize(data + "Hint_Display640.png"), std::make_pair(418u, 386u));
}

}  // namespace
