// The traditional cipher decrypting several entries interleaved gives what it gives one entry at a time
#include "core/archive/TraditionalCipher.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using kestrun::archive::TraditionalCipher;

TEST(TraditionalCipher, TogetherAsOneByOne)
{
    std::mt19937 random(11);
    constexpr std::size_t kEntries = 9; // more than the lanes
    std::vector<TraditionalCipher> alone, together;
    std::vector<std::string> data(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::string password = "pw" + std::to_string(i);
        alone.emplace_back(password);
        together.emplace_back(password);
        data[i].resize(3000 + random() % 5000);
        for (char& c : data[i])
            c = static_cast<char>(random());
    }
    std::vector<std::string> expected = data;
    for (std::size_t i = 0; i < kEntries; ++i)
        alone[i].decrypt(reinterpret_cast<unsigned char*>(expected[i].data()), expected[i].size());

    // in rounds of pieces of any length, empty ones included, each entry's pieces in order
    std::vector<std::size_t> done(kEntries, 0);
    for (bool left = true; left;) {
        left = false;
        std::vector<TraditionalCipher::Lane> pieces;
        for (std::size_t i = 0; i < kEntries; ++i) {
            const std::size_t size = std::min<std::size_t>(random() % 1500, data[i].size() - done[i]);
            pieces.push_back({&together[i], reinterpret_cast<unsigned char*>(data[i].data() + done[i]), size});
            done[i] += size;
            left |= done[i] < data[i].size();
        }
        TraditionalCipher::decryptTogether(pieces.data(), pieces.size());
    }
    EXPECT_EQ(data, expected);
}

TEST(TraditionalCipher, HeaderCheckByte)
{
    // the header "decrypted" by the cipher of "pw" from zeros ends with the byte a writer would have checked
    unsigned char header[TraditionalCipher::kHeaderSize] = {};
    TraditionalCipher probe("pw");
    probe.decrypt(header, sizeof header);
    unsigned char encrypted[TraditionalCipher::kHeaderSize] = {};
    const uint8_t last = header[TraditionalCipher::kHeaderSize - 1];
    EXPECT_TRUE(TraditionalCipher("pw").acceptHeader(encrypted, last));
    EXPECT_FALSE(TraditionalCipher("pw").acceptHeader(encrypted, static_cast<uint8_t>(last + 1)));
}
