// Byte spans and multipart/byteranges bodies: spans joined across gaps, Range values within their limits, what
// arrived and what is missing, and the strict reader of multipart bodies fed in pieces of any size
#include "core/net/ByteRanges.h"
#include "core/net/MultipartReader.h"

#include "RangeTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace kestrun::net;
using kestrun::test::patternedFile;
using kestrun::test::SpanRecorder;

namespace {

const std::string boundary = "00000000000000000001";
const std::string file = patternedFile(5000);
const std::vector<ByteSpan> asked{{10, 20}, {100, 50}, {1000, 1000}};

// One part of a body as nginx writes it: the delimiter, its head, its bytes.
std::string part(std::size_t first, std::size_t last, std::size_t total = file.size())
{
    return "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total) + "\r\n\r\n" +
           file.substr(first, last - first + 1);
}

std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

const std::string closing = "\r\n--" + boundary + "--\r\n";

// Feeds body to reader in pieces of size bytes.
void feedInPieces(MultipartReader& reader, const std::string& body, std::size_t size)
{
    for (std::size_t at = 0; at < body.size(); at += size)
        reader.feed(body.data() + at, std::min(size, body.size() - at));
}

} // namespace

TEST(ByteRanges, SpansAreSortedAndJoinedAcrossGapsUpToTheThreshold)
{
    struct Row
    {
        std::vector<ByteSpan> spans;
        std::uint64_t gap;
        std::vector<ByteSpan> merged;
    };
    const Row rows[] = {
        {{}, 0, {}},
        {{{5, 0}, {7, 0}}, 100, {}},
        {{{50, 10}, {0, 10}}, 0, {{0, 10}, {50, 10}}},
        {{{0, 10}, {10, 5}}, 0, {{0, 15}}},            // touching
        {{{0, 10}, {5, 20}, {8, 2}}, 0, {{0, 25}}},    // overlapping and inside
        {{{0, 10}, {20, 10}}, 9, {{0, 10}, {20, 10}}}, // a gap of 10 > 9
        {{{0, 10}, {20, 10}}, 10, {{0, 30}}},          // a gap of 10 <= 10
        {{{41, 1}, {0, 10}, {20, 10}}, 10, {{0, 30}, {41, 1}}},
        {{{0, 1}, {~0ULL - 10, 10}}, ~0ULL, {{0, ~0ULL}}}, // a gap as large as can be
    };
    for (const Row& row : rows)
        EXPECT_EQ(mergeSpans(row.spans, row.gap), row.merged) << row.spans.size() << " spans, gap " << row.gap;
}

TEST(ByteRanges, ARangeValueNamesAsManySpansAsItsLimitsAllow)
{
    EXPECT_EQ(rangeHeader({}, {}).count, 0u);
    const std::vector<ByteSpan> two{{0, 10}, {20, 1}};
    EXPECT_EQ(rangeHeader(two, {}).value, "bytes=0-9,20-20");
    EXPECT_EQ(rangeHeader(two, {}).count, 2u);
    EXPECT_EQ(suffixRangeHeader(65536), "bytes=-65536");

    std::vector<ByteSpan> many;
    for (std::uint64_t i = 0; i < 250; ++i)
        many.push_back({i * 100, 10});
    const RangeHeader byCount = rangeHeader(many, {});
    EXPECT_EQ(byCount.count, 100u);
    EXPECT_TRUE(byCount.value.ends_with(",9900-9909")) << byCount.value;

    std::vector<ByteSpan> far;
    for (std::uint64_t i = 0; i < 250; ++i)
        far.push_back({1'000'000'000'000 + i * 100, 10});
    const RangeHeader byLength = rangeHeader(far, {1000, 4096});
    EXPECT_LT(byLength.count, 200u);
    EXPECT_LE(byLength.value.size(), 4096u);
    // one more range would not have fitted
    EXPECT_GT(byLength.value.size() + std::string(",1000000024900-1000000024909").size(), 4096u);
    EXPECT_EQ(rangeHeader(far, {1, 4096}).count, 1u);
    // a single range is named even where it exceeds the length allowed
    EXPECT_EQ(rangeHeader(far, {100, 3}).count, 1u);
}

TEST(ByteRanges, CoverageJoinsWhatArrivedAndNamesWhatIsMissing)
{
    ByteCoverage coverage;
    coverage.add({10, 10});
    coverage.add({30, 10});
    coverage.add({20, 5}); // touches the first
    coverage.add({0, 0});
    EXPECT_EQ(coverage.size(), 25u);
    EXPECT_TRUE(coverage.overlaps({24, 1}));
    EXPECT_FALSE(coverage.overlaps({25, 5}));
    EXPECT_TRUE(coverage.overlaps({0, 11}));
    EXPECT_FALSE(coverage.overlaps({40, 100}));
    const std::vector<ByteSpan> wanted{{0, 12}, {22, 20}, {50, 5}};
    EXPECT_EQ(coverage.missingFrom(wanted), (std::vector<ByteSpan>{{0, 10}, {25, 5}, {40, 2}, {50, 5}}));
    coverage.add({0, 100});
    EXPECT_EQ(coverage.size(), 100u);
    EXPECT_TRUE(coverage.missingFrom(wanted).empty());
}

TEST(ByteRanges, TheSpanHoldingAByte)
{
    EXPECT_EQ(spanHolding(asked, 9), 3u);
    EXPECT_EQ(spanHolding(asked, 10), 0u);
    EXPECT_EQ(spanHolding(asked, 29), 0u);
    EXPECT_EQ(spanHolding(asked, 30), 3u);
    EXPECT_EQ(spanHolding(asked, 149), 1u);
    EXPECT_EQ(spanHolding(asked, 1999), 2u);
    EXPECT_EQ(spanHolding(asked, 2000), 3u);
}

TEST(Multipart, TheBoundaryComesFromTheContentType)
{
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"multipart/byteranges; boundary=00000000000000000001", "00000000000000000001"},
        {"Multipart/ByteRanges;BOUNDARY=\"a b'c\"", "a b'c"},
        {"multipart/byteranges; charset=x; boundary=3d6b6a416f9b5", "3d6b6a416f9b5"},
        {"multipart/byteranges", std::nullopt},
        {"multipart/mixed; boundary=abc", std::nullopt},
        {"multipart/byteranges; boundary=", std::nullopt},
        {"multipart/byteranges; boundary=\"trailing \"", std::nullopt},
        {"multipart/byteranges; boundary=a; boundary=a", std::nullopt},
        {"multipart/byteranges; boundary=semi\"quote", std::nullopt},
    };
    for (const auto& [contentType, expected] : rows)
        EXPECT_EQ(byterangesBoundary(contentType), expected) << contentType;
    EXPECT_EQ(byterangesBoundary("multipart/byteranges; boundary=" + std::string(70, 'b')), std::string(70, 'b'));
    EXPECT_EQ(byterangesBoundary("multipart/byteranges; boundary=" + std::string(71, 'b')), std::nullopt);
}

TEST(Multipart, EachByteReachesItsPlaceWhateverThePiecesOfTheBody)
{
    const std::string body = part(10, 29) + part(100, 149) + part(1000, 1999) + closing;
    for (const std::size_t size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{1500}, body.size()}) {
        SpanRecorder received;
        MultipartReader reader(boundary, asked, file.size(), received.sink());
        feedInPieces(reader, body, size);
        EXPECT_TRUE(reader.complete()) << size;
        EXPECT_TRUE(received.holdsExactly(file, asked)) << size;
    }
}

TEST(Multipart, PartsMayJoinAskedSpansOrLeaveSomeOutAndTheBodyMayOpenWithItsBoundary)
{
    // a server may join ranges across the bytes between them, and answer only some; the CR LF before the first
    // delimiter and after the last are optional
    const std::string body = part(10, 149).substr(2) + part(1500, 1599) + "\r\n--" + boundary + "--";
    SpanRecorder received;
    MultipartReader reader(boundary, asked, file.size(), received.sink());
    feedInPieces(reader, body, 7);
    EXPECT_TRUE(reader.complete());
    EXPECT_TRUE(received.holdsExactly(file, {{10, 140}, {1500, 100}}));
}

TEST(Multipart, PartsMayComeInAnyOrderAndASpanInSeveralParts)
{
    // RFC 9110 only asks a server to keep the order; the parts never leave more pieces than there are spans
    const std::string body = part(1500, 1999) + part(10, 29) + part(1000, 1499) + part(100, 149) + closing;
    SpanRecorder received;
    MultipartReader reader(boundary, asked, file.size(), received.sink());
    feedInPieces(reader, body, 11);
    EXPECT_TRUE(reader.complete());
    EXPECT_TRUE(received.holdsExactly(file, asked));
}

TEST(Multipart, AnIncompleteBodyIsNotComplete)
{
    const std::string body = part(10, 29) + part(100, 149) + closing;
    for (const std::size_t cut : {std::size_t{0}, std::size_t{40}, body.size() - closing.size(), body.size() - 1}) {
        SpanRecorder received;
        MultipartReader reader(boundary, asked, file.size(), received.sink());
        reader.feed(body.data(), cut);
        EXPECT_FALSE(reader.complete()) << cut;
    }
}

TEST(Multipart, ABodyThatBreaksTheRulesIsRefused)
{
    const std::string head = "\r\n--" + boundary + "\r\n";
    const struct
    {
        const char* what;
        std::string body;
        bool otherVersion = false;
    } rows[] = {
        {"a preamble", "preamble" + part(10, 29) + closing},
        {"no boundary after a part's bytes", part(10, 29) + "x" + closing},
        {"a range in no asked span", part(30, 40) + closing},
        {"a range that ends past its span", part(100, 150) + closing},
        {"a range that starts between spans", part(90, 120) + closing},
        {"another length of the file", part(10, 29, 5001) + closing, true},
        {"overlapping parts", part(10, 20) + part(20, 29) + closing},
        {"the same part twice", part(100, 149) + part(100, 149) + closing},
        {"a span sliced with holes between its slices",
         part(1000, 1000) + part(1002, 1002) + part(1004, 1004) + part(1006, 1006) + closing},
        {"no Content-Range", head + "Content-Type: application/octet-stream\r\n\r\nxx" + closing},
        {"two Content-Range", head + "Content-Range: bytes 10-11/5000\r\nContent-Range: bytes 10-11/5000\r\n\r\n" +
                                  file.substr(10, 2) + closing},
        {"a range of unknown length", head + "Content-Range: bytes 10-11/*\r\n\r\n" + file.substr(10, 2) + closing},
        {"no byte range", head + "Content-Range: bytes */5000\r\n\r\n" + closing},
        {"a line without CR", head + "Content-Range: bytes 10-11/5000\n\r\n" + file.substr(10, 2) + closing},
        {"a line without a colon", head + "Content-Range bytes 10-11/5000\r\n\r\n" + file.substr(10, 2) + closing},
        {"a line too long", head + "X: " + std::string(1100, 'x') + "\r\n" + part(10, 11).substr(head.size())},
        {"too many lines", head + repeated("X: y\r\n", 16) + part(10, 11).substr(head.size())},
        {"bytes after the end", part(10, 29) + closing + "x"},
        {"a boundary followed by other bytes", part(10, 29) + "\r\n--" + boundary + "xx"},
        {"a longer boundary", part(10, 29) + "\r\n--" + boundary + "0\r\n"},
    };
    for (const auto& row : rows) {
        SpanRecorder received;
        MultipartReader reader(boundary, asked, file.size(), received.sink());
        try {
            feedInPieces(reader, row.body, 5);
            ADD_FAILURE() << row.what << ": accepted";
        } catch (const OtherFileVersion&) {
            EXPECT_TRUE(row.otherVersion) << row.what;
        } catch (const MultipartError& error) {
            EXPECT_FALSE(row.otherVersion) << row.what << ": " << error.what();
        }
    }
}
