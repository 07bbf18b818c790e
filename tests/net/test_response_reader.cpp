// The response reader: line limit, status codes, head fields and body framing, without sockets
#include "core/net/ResponseReader.h"

#include "MemoryConnection.h"
#include "NetTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace kestrun;
using namespace kestrun::net;

namespace {

// Keeps what the reader writes in text and only records each setSize call, without applying it.
// Thus text shows exactly which bytes were written, and sizes shows every length the reader asked
// for, in order.
class StringStream : public OutputStream
{
public:
    void write(const char* data, std::size_t size) override
    {
        text.append(data, size);
    }
    std::uint64_t position() const override
    {
        // Follows from the text alone, so a setSize call leaves the position where the last write
        // put it.
        return text.size();
    }
    bool setSize(std::uint64_t size) override
    {
        sizes.push_back(size);
        return true;
    }
    std::string text;
    std::vector<std::uint64_t> sizes;
};

// Turns the events into one string to compare: four bytes of a body of unknown length give "B0 W4
// E ", with a space after each event.
class Recorder : public WorkObserver
{
public:
    void workBegin(std::int32_t max) override
    {
        events += "B" + std::to_string(max) + " ";
    }
    void work(std::int32_t count) override
    {
        events += "W" + std::to_string(count) + " ";
    }
    void workEnd() override
    {
        events += "E ";
    }
    std::string events;
};

// The caller owns this, so what was written and reported before an exception can still be checked
// after readAll has thrown.
struct Read
{
    ResponseHead head;
    StringStream body;
    Recorder observer;
};

// Reads head and body of raw, delivered in pieces of pieceSize bytes.
void readAll(const std::string& raw, Read& read, std::size_t pieceSize = 4096)
{
    // pieceSize decides where the receives split the text; small values put the splits inside
    // words, line ends and chunk sizes.
    test::MemoryConnection connection(raw, pieceSize);
    // Head and body share one buffer: the receive that brings the end of the head may already hold
    // the first body bytes, and a second buffer would miss them.
    InputBuffer input(connection);
    read.head = readResponseHead(input, {});
    readBody(input, read.head, read.body, read.observer);
}

} // namespace

TEST(ResponseReader, StatusCodeIsTheNumberInTheSecondWord)
{
    // The second word must be a number as a whole, so 20x gives -1 and not 20, and 99999999999
    // gives -1 because it exceeds an int. Several spaces count as one separator, and a minus sign
    // is accepted.
    const std::vector<std::pair<std::string, int>> cases{
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 404 Not Found", 404},
        {"HTTP/1.0   302   Found", 302},
        {"HTTP/1.1 200", 200},
        {"HTTP/1.1 abc", -1},
        {"HTTP/1.1", -1},
        {"", -1},
        {"HTTP/1.1 20x OK", -1},
        {"HTTP/1.1 99999999999 Big", -1},
        {"garbage line", -1},
        {"HTTP/1.1 -5 Odd", -5},
    };
    for (const auto& [line, code] : cases)
        EXPECT_EQ(statusCode(line), code) << line;
}

TEST(ResponseReader, LinesMayHoldUpTo16384CharactersWithoutTheirLineEnd)
{
    for (const std::string end : {"\r\n", "\n"}) {
        // Pieces of 1000 bytes make each line span many receives, so the limit must hold for the
        // line as a whole. The first line is exactly at the limit, the second one character past
        // it.
        test::MemoryConnection connection(std::string(16384, 'a') + end + std::string(16385, 'b') + end, 1000);
        InputBuffer input(connection);
        EXPECT_EQ(input.readLine().size(), 16384u);
        test::expectFailure<EIdReadLnMaxLineLengthExceeded>([&] { input.readLine(); }, "Max line length exceeded.");
    }
}

TEST(ResponseReader, AMegabyteHeaderLineFailsWithoutBeingHeld)
{
    Read read;
    test::expectFailure<EIdReadLnMaxLineLengthExceeded>(
        [&] { readAll("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'x') + "\r\n\r\n", read); },
        "Max line length exceeded.");
}

TEST(ResponseReader, HundredResponsesAreSkippedAndHeadFieldsKept)
{
    Read read;
    // The fields of the interim head must not leak into the real one: its Content-Length of 99
    // gives way to 3, and no 99 bytes are skipped after it.
    readAll("HTTP/1.1 100 Continue\r\nContent-Length: 99\r\n\r\n"
            "HTTP/1.1 201 Created\r\ncontent-length:  3 \r\nLOCATION: /x\r\nConnection: keep-alive, Close\r\n\r\nabc",
            read, 7);
    EXPECT_EQ(read.head.statusLine, "HTTP/1.1 201 Created");
    EXPECT_EQ(read.head.code, 201);
    // Field names match in any case, the blanks around the value are dropped, and Close is found
    // as the second item of the Connection list.
    EXPECT_EQ(read.head.contentLength, 3);
    EXPECT_TRUE(read.head.hasLocation);
    EXPECT_TRUE(read.head.connectionClose);
    EXPECT_EQ(read.body.text, "abc");
}

TEST(ResponseReader, HeadsPastTheirBoundFailAsSoonAsTheyPassIt)
{
    std::string challenges;
    for (int i = 0; i < 5000; ++i)
        challenges += "WWW-Authenticate: Basic realm=\"r" + std::to_string(i) + "\"\r\n";
    // 200 lines of 1010 bytes make 202000 bytes. No line here or among the challenges comes near
    // 16384 characters, so only a bound on the whole head can refuse them.
    std::string wideLines;
    for (int i = 0; i < 200; ++i)
        wideLines += "X-Wide: " + std::string(1000, 'w') + "\r\n";
    // the rest of the stream never arrives: only a reader that stops at the bound gets to the end
    const std::string endless(1 << 20, 'z');
    for (const std::string& head : {"HTTP/1.1 401 Unauthorized\r\n" + challenges,
                                    "HTTP/1.1 200 OK\r\n" + wideLines}) {
        test::MemoryConnection connection(head + endless, 512);
        InputBuffer input(connection);
        test::expectFailure<EIdReadLnMaxLineLengthExceeded>([&] { readResponseHead(input, {}); },
                                                            "Max line length exceeded.");
        // The slack of two receives allows for bytes that were fetched ahead of the line being
        // counted.
        EXPECT_LE(connection.offset(), HeadLimits::maxBytes + 2 * InputBuffer::maxReadSize);
    }
}

// A head of exactly the bound, every line end counted, is read; one byte more is refused.
TEST(ResponseReader, AHeadOfExactlyTheBoundIsReadAndOneByteMoreIsNot)
{
    // Builds a head of exactly total bytes from padding lines; total must exceed the two fixed
    // lines and the blank line by at least one padding line.
    const auto headOfSize = [](std::size_t total) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n";
        std::size_t left = total - head.size() - 2; // the blank line that ends it
        while (left > 0) {
            std::size_t line = std::min<std::size_t>(left, 10000);
            // With 10005 bytes left, a line of 10000 would leave 5, too few for another line; 9988
            // leaves 17, which becomes a last line with 8 padding characters.
            if (left - line > 0 && left - line < 12)
                line -= 12; // the last line keeps room for its name and line end
            // The 9 bytes taken off are the 7 of the name with its colon and blank, and the 2 of
            // the line end.
            head += "X-Pad: " + std::string(line - 9, 'p') + "\r\n";
            left -= line;
        }
        return head + "\r\n";
    };
    for (const std::size_t size : {HeadLimits::maxBytes - 1, HeadLimits::maxBytes}) {
        Read read;
        const std::string head = headOfSize(size);
        // Guards the helper: a miscounted head would make the checks at the bound meaningless.
        ASSERT_EQ(head.size(), size);
        readAll(head, read);
        EXPECT_EQ(read.head.code, 200);
    }
    test::MemoryConnection connection(headOfSize(HeadLimits::maxBytes + 1), 4096);
    InputBuffer input(connection);
    test::expectFailure<EIdReadLnMaxLineLengthExceeded>([&] { readResponseHead(input, {}); },
                                                        "Max line length exceeded.");
}

TEST(ResponseReader, AtMostTenInterimResponsesAreSkipped)
{
    std::string interims;
    for (int i = 0; i < HeadLimits::maxInterim; ++i)
        interims += "HTTP/1.1 100 Continue\r\nX-Step: " + std::to_string(i) + "\r\n\r\n";
    Read skipped;
    readAll(interims + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", skipped, 5);
    EXPECT_EQ(skipped.head.code, 200);
    EXPECT_EQ(skipped.body.text, "ok");
    // one more: it is the answer, a code the client does not accept, and carries no body
    Read answered;
    readAll(interims + "HTTP/1.1 100 Eleventh\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", answered, 5);
    EXPECT_EQ(answered.head.statusLine, "HTTP/1.1 100 Eleventh");
    EXPECT_FALSE(hasBody(answered.head.code));
}

TEST(ResponseReader, ContentLengthThatIsNoUsableNumberMeansReadUntilClose)
{
    // The third value does not fit 64 bits. Each of the four leaves the length unset, so the body
    // ends with the connection and the observer is told 0 as its maximum.
    for (const std::string value : {"-5", "abc", "99999999999999999999", ""}) {
        Read read;
        readAll("HTTP/1.1 200 OK\r\nContent-Length: " + value + "\r\n\r\nbody", read);
        EXPECT_FALSE(read.head.contentLength) << value;
        EXPECT_EQ(read.body.text, "body");
        EXPECT_EQ(read.observer.events, "B0 W4 E ");
    }
}

TEST(ResponseReader, ChunkedBodyIsOneBodyReadPerChunk)
{
    Read read;
    // Chunked framing wins over the Content-Length of 2. Sizes are hexadecimal, so A announces 10
    // bytes, and the extension after the semicolon is ignored.
    readAll("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, Chunked\r\nContent-Length: 2\r\n\r\n"
            "5;name=value\r\nhello\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\n",
            read, 3);
    EXPECT_EQ(read.body.text, "hello0123456789");
    // receives of 3 bytes: the buffered rest of one receive comes first, then whole receives
    EXPECT_EQ(read.observer.events, "B5 W1 W4 W5 E B10 W1 W4 W7 W10 E ");
}

TEST(ResponseReader, BrokenChunkSizesFail)
{
    // The last size has 17 hexadecimal digits, more than 64 bits can hold. Unlike in a status
    // code, a minus sign is refused.
    for (const std::string size : {"zz", "", "-1", "1234567890abcdef0"}) {
        Read read;
        test::expectFailure<EIdException>(
            [&] { readAll("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + size + "\r\nabc", read); },
            "Invalid chunk size.");
    }
}

TEST(ResponseReader, BodyIsAskedForInPiecesOfAtMost32768Bytes)
{
    const std::string body(200000, 'q');
    // The connection could hand over the whole body at once, so the size of each receive is
    // decided by what the reader asks for.
    test::MemoryConnection connection("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body, 1 << 20);
    InputBuffer input(connection);
    StringStream out;
    Recorder observer;
    readBody(input, readResponseHead(input, {}), out, observer);
    EXPECT_EQ(out.text, body);
    EXPECT_LE(connection.largestAsk(), 32768u);
    // One entry: the announced length is set once, and a body that arrives whole needs no
    // correction.
    EXPECT_EQ(out.sizes, std::vector<std::uint64_t>{200000});
}

TEST(ResponseReader, BodyCutShortIsCutBackToWhatArrived)
{
    for (const std::string framing : {"Content-Length: 10", "Transfer-Encoding: chunked"}) {
        // Both framings announce 10 bytes, the chunk as hexadecimal a, and deliver 4.
        const std::string body = framing.starts_with("Content") ? "abcd" : "a\r\nabcd";
        Read read;
        test::expectFailure<EIdConnClosedGracefully>(
            [&] { readAll("HTTP/1.1 200 OK\r\n" + framing + "\r\n\r\n" + body, read); },
            "Connection Closed Gracefully.");
        EXPECT_EQ(read.body.text, "abcd");
        EXPECT_EQ(read.body.sizes.back(), 4u) << framing;
        // The end is reported even when the body fails, so each begin has its end.
        EXPECT_TRUE(read.observer.events.ends_with("W4 E ")) << read.observer.events;
    }
}

TEST(ResponseReader, CloseBeforeAnyByteOrInsideTheHeadFails)
{
    for (const std::string raw : {"", "HTTP/1.1 200 OK\r\nContent-Len"}) {
        Read read;
        test::expectFailure<EIdConnClosedGracefully>([&] { readAll(raw, read); }, "Connection Closed Gracefully.");
    }
}

TEST(ResponseReader, CodesWithoutBodyAndLengthZeroReadNothing)
{
    EXPECT_FALSE(hasBody(204));
    EXPECT_FALSE(hasBody(304));
    EXPECT_FALSE(hasBody(101));
    // A status line without a usable number still counts as having a body.
    EXPECT_TRUE(hasBody(-1));
    EXPECT_TRUE(hasBody(404));
    Read read;
    // With nothing to read, not even a begin and an end are reported.
    readAll("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nnot read", read);
    EXPECT_EQ(read.body.text, "");
    EXPECT_EQ(read.observer.events, "");
}

TEST(ResponseReader, AnnouncedLengthsBeyond32BitsWrapInTheEvents)
{
    // the events carry signed 32-bit counts; 2^32 + 3 announces 3
    Read read;
    test::expectFailure<EIdConnClosedGracefully>(
        [&] { readAll("HTTP/1.1 200 OK\r\nContent-Length: 4294967299\r\n\r\nxy", read); },
        "Connection Closed Gracefully.");
    EXPECT_EQ(read.observer.events, "B3 W2 E ");
    // The stream gets the full 64-bit length first and is then cut back to the 2 bytes that came;
    // only the events wrap.
    EXPECT_EQ(read.body.sizes, (std::vector<std::uint64_t>{4294967299u, 2}));
}
