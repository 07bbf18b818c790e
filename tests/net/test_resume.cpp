// Downloads that a network cuts short, tried again and continued with Range and If-Range, over a scripted loopback
// server: the final file, the request of every try, the bytes the server sent, the observer and the pauses
#include "core/net/DownloadFile.h"

#include "ResumeTestSupport.h"
#include "ScriptedDownload.h"
#include "core/common/Log.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;
using End = ScriptedReply::End;

namespace {

// The one file nearly all cases serve. Its bytes follow a pattern, so a part joined at the wrong
// offset can show in the comparison.
const std::string file = patternedBytes(100000);
// A strong tag names exact bytes, which is what allows a continuation; the W/ form used further
// down does not.
const std::string strongTag = "ETag: \"v1\"\r\n";
const std::string date = "Tue, 15 Dec 2026 10:00:00 GMT";
// a strong modification date: the answer made a second after it
const std::string modified = "Last-Modified: " + date + "\r\nDate: Tue, 15 Dec 2026 10:00:01 GMT\r\n";

// What one try asks for: the described request, or the rest of the file from a byte on (anyOffset: from as many
// bytes as arrived, which a reset decides) if the file is still the version validator names.
struct Ask
{
    // The largest size_t, which no real offset reaches, so it cannot be mistaken for one.
    static constexpr std::size_t anyOffset = std::string::npos;
    // Empty means a plain request without a range, which is not the same as a range from byte 0.
    std::optional<std::size_t> from;
    // Compared as it stands in the request: an entity tag with its quotes, or the date as the
    // server sent it.
    std::string validator;
};
const Ask whole{};

// An answer with an empty body, so it adds nothing to the body bytes that a case counts.
std::string answer(const std::string& status, const std::string& headers = {})
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

// The reply sent in small pieces, so that the client has read most of it when the connection ends.
ScriptedReply inPieces(ScriptedReply reply)
{
    reply.pieceSize = 4096;
    return reply;
}

// One scripted exchange: what the server replies, what each try must ask for, and how the download
// must end.
struct ResumeCase
{
    const char* what;
    // One reply per connection, in order; when the tries outnumber the replies, the last reply
    // serves the remaining ones. A single reply can thus stand for a server that fails every time.
    std::vector<ScriptedReply> replies;
    // Its length is also the exact number of requests expected, so a try too many fails a case
    // just as one too few does.
    std::vector<Ask> tries;
    std::string message;                  // empty: the file arrives whole
    std::optional<std::size_t> bodyBytes; // what the server sent in all; nothing where a reset's timing decides
    // Differs from file only where the server switches to another version during the download.
    std::string expected = file;
};

} // namespace

TEST(Resume, EachTryAsksForWhatIsMissingAndTheFileArrivesWholeOrTheLastErrorStands)
{
    // Shifted by 7 bytes and 10000 bytes longer than file, so neither the content nor the length
    // can pass for the first version.
    const std::string otherFile = patternedBytes(120000).substr(7, 110000);
    const std::string otherTag = "ETag: \"v2\"\r\n";
    // Answers a request for byte 30000 onwards with a part that starts at 0. Appending it would
    // repeat the first 30000 bytes.
    const std::string wrongStart = "HTTP/1.1 206 Partial Content\r\n" + strongTag +
                                   "Content-Range: bytes 0-99999/100000\r\nContent-Length: 100000\r\n\r\n";
    // The range is the one asked for and only the tag differs, so the tag must be compared even
    // when the offsets fit.
    const std::string otherVersion = "HTTP/1.1 206 Partial Content\r\nETag: \"v2\"\r\n"
                                     "Content-Range: bytes 30000-99999/100000\r\nContent-Length: 70000\r\n\r\n";
    // Announces bytes 30000 to 99999 but sends 20000 and closes. Without Content-Length the close
    // looks like a normal end; only Content-Range tells that 50000 bytes are still due.
    const std::string partWithoutLength = "HTTP/1.1 206 Partial Content\r\n" + strongTag +
                                          "Content-Range: bytes 30000-99999/100000\r\n\r\n" + file.substr(30000, 20000);
    // Start and end fit the request, but a total of 200000 contradicts the 100000 of the first
    // answer, so this is not the same file.
    const std::string wrongTotal = "HTTP/1.1 206 Partial Content\r\n" + strongTag +
                                   "Content-Range: bytes 30000-99999/200000\r\nContent-Length: 70000\r\n\r\n";
    // The body bytes tell which way a case went. Cut at 30000 and continued, the server sends
    // 30000 + 70000 = 100000; started over, it sends 30000 + 100000 = 130000. A file that arrives
    // right after an unneeded restart would therefore still fail its case. The third argument of
    // fileReply says whether the server honours the range, the fourth after how many body bytes of
    // that answer it cuts.
    const std::vector<ResumeCase> cases{
        {"a clean close, continued with the strong entity tag",
         {fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}},
         "",
         100000},
        {"a reset, continued with the modification date",
         {inPieces(fileReply(file, modified, true, 40000, End::Reset)), fileReply(file, modified, true)},
         {whole, {Ask::anyOffset, date}},
         "",
         std::nullopt},
        {"a weak entity tag, even beside a strong date, starts the file over",
         {fileReply(file, "ETag: W/\"w1\"\r\n" + modified, true, 30000), fileReply(file, modified, true)},
         {whole, whole},
         "",
         130000},
        {"a modification date in the second the answer was made starts the file over",
         {fileReply(file, "Last-Modified: " + date + "\r\nDate: " + date + "\r\n", true, 30000),
          fileReply(file, modified, true)},
         {whole, whole},
         "",
         130000},
        {"a modification date without the answer's Date starts the file over",
         {fileReply(file, "Last-Modified: " + date + "\r\n", true, 30000), fileReply(file, modified, true)},
         {whole, whole},
         "",
         130000},
        {"a part without Content-Length that a clean close cuts short is continued, not taken as whole",
         {fileReply(file, strongTag, true, 30000), {partWithoutLength}, fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, {50000, "\"v1\""}},
         "",
         100000},
        {"a server that ignores the range sends the whole file again",
         {fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, false)},
         {whole, {30000, "\"v1\""}},
         "",
         130000},
        {"a file changed meanwhile comes whole, and its own tag continues it",
         {fileReply(file, strongTag, true, 30000), fileReply(otherFile, otherTag, true, 50000),
          fileReply(otherFile, otherTag, true)},
         {whole, {30000, "\"v1\""}, {50000, "\"v2\""}},
         "",
         30000 + 110000,
         otherFile},
        {"a part from the wrong byte starts the file over",
         {fileReply(file, strongTag, true, 30000), {wrongStart}, fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "",
         130000},
        {"a part of a file of another length starts the file over",
         {fileReply(file, strongTag, true, 30000), {wrongTotal}, fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "",
         130000},
        {"the rest of another version, from a server that ignores If-Range, starts the file over",
         {fileReply(file, strongTag, true, 30000), {otherVersion}, fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "",
         130000},
        {"416 starts the file over",
         {fileReply(file, strongTag, true, 30000),
          {answer("416 Range Not Satisfiable", "Content-Range: bytes */1\r\n")},
          fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "",
         130000},
        {"a file begun anew after a refused continuation is continued again",
         {fileReply(file, strongTag, true, 30000),
          {answer("416 Range Not Satisfiable", "Content-Range: bytes */1\r\n")},
          fileReply(file, strongTag, true, 40000),
          fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole, {40000, "\"v1\""}},
         "",
         130000},
        {"busy servers: 503 with Retry-After, 429 with a date, 503 without",
         {{answer("503 Service Unavailable", "Retry-After: 1\r\n")},
          {answer("429 Too Many Requests", "Retry-After: Wed, 01 Jan 2020 00:00:00 GMT\r\n")},
          {answer("503 Service Unavailable")},
          fileReply(file, strongTag, true)},
         {whole, whole, whole, whole},
         "",
         100000},
        {"408, 500, 502 and 504 are tried again",
         {{answer("408 Request Timeout")},
          {answer("500 Internal Server Error")},
          {answer("502 Bad Gateway")},
          {answer("504 Gateway Timeout")},
          fileReply(file, strongTag, true)},
         {whole, whole, whole, whole, whole},
         "",
         100000},
        {"a server that cuts every 10000 bytes: each try brings the file further, so none is the last",
         {fileReply(file, strongTag, true, 10000)},
         {whole,
          {10000, "\"v1\""},
          {20000, "\"v1\""},
          {30000, "\"v1\""},
          {40000, "\"v1\""},
          {50000, "\"v1\""},
          {60000, "\"v1\""},
          {70000, "\"v1\""},
          {80000, "\"v1\""},
          {90000, "\"v1\""}},
         "",
         100000},
        {"a server that drips a few bytes before every cut: too little to start the count anew",
         {fileReply(file, strongTag, true, 500)},
         {whole, {500, "\"v1\""}, {1000, "\"v1\""}, {1500, "\"v1\""}, {2000, "\"v1\""}, {2500, "\"v1\""}},
         "Connection Closed Gracefully.",
         6 * 500},
        {"a chunked body that passes its declared length fails before the bytes beyond it are written",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n14\r\n" + file.substr(0, 20) +
           "\r\n0\r\n\r\n"}},
         {whole},
         "HTTP Error:200: HTTP/1.1 200 OK",
         std::nullopt},
        {"every try cut and no validator: six tries from byte 0",
         {fileReply(file, "", true, 30000)},
         {whole, whole, whole, whole, whole, whole},
         "Connection Closed Gracefully.",
         6 * 30000},
        {"every try cut at the same byte: continued five times, then the cut's error",
         {fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, true, 0)},
         {whole, {30000, "\"v1\""}, {30000, "\"v1\""}, {30000, "\"v1\""}, {30000, "\"v1\""}, {30000, "\"v1\""}},
         "Connection Closed Gracefully.",
         30000},
        {"resets before any byte: the socket error after six tries",
         {{"", End::Reset}},
         {whole, whole, whole, whole, whole, whole},
         "Socket Error # 10054\r\nConnection reset by peer.",
         0},
        {"a busy server to the end: its status line after six tries",
         {{answer("503 Service Unavailable", "Retry-After: 0\r\n")}},
         {whole, whole, whole, whole, whole, whole},
         "HTTP/1.1 503 Service Unavailable",
         0},
        {"404 is never tried again",
         {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}},
         {whole},
         "HTTP/1.1 404 Not Found",
         9},
        {"a part that was not asked for fails with its status",
         {{wrongStart + file}},
         {whole},
         "HTTP Error:206: HTTP/1.1 206 Partial Content",
         100000},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own server and folder, so no partial file of one case can be
        // continued by the next.
        Download download(c.replies);
        std::string message;
        // The error that ends the download is the one of the last try. On success the message
        // stays empty, which is also how a case states that it expects success.
        try {
            download.fetch();
        } catch (const Exception& error) {
            message = error.message();
        }
        EXPECT_EQ(message, c.message);
        if (c.message.empty()) {
            EXPECT_TRUE(readFile(download.dir / "main.zip") == c.expected);
            // The partial file and its side file belong to an unfinished download; left behind,
            // they would be taken up by a later run.
            EXPECT_FALSE(fs::exists(download.dir / "main.zip.part"));
            EXPECT_FALSE(fs::exists(download.dir / "main.zip.part.resume"));
        } else {
            // A failed download must not put anything under the final name, not even the bytes
            // that did arrive.
            EXPECT_FALSE(fs::exists(download.dir / "main.zip"));
            const std::string part = readFile(download.dir / "main.zip.part");
            // What stays must be a true beginning of the file, so that a later run may append to
            // it. Its length is not fixed here, and an empty part passes too.
            EXPECT_TRUE(c.expected.starts_with(part)) << part.size();
        }
        const auto requests = download.server.requests();
        // Stops the case here when the counts differ, since the loop uses the request's index to
        // look into tries. Six tries without enough progress end a download: 500 bytes a try stop
        // it after 3000, while 10000 a try start the count anew each time, so ten tries bring the
        // file home.
        ASSERT_EQ(requests.size(), c.tries.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            SCOPED_TRACE(i);
            const Ask& ask = c.tries[i];
            if (!ask.from) {
                // The whole request is compared, so a stray Range or If-Range line fails as well.
                EXPECT_EQ(requests[i], requestBytes("/velor07/main.zip", download.host()));
                continue;
            }
            std::size_t from = *ask.from;
            if (from == Ask::anyOffset) {
                // How much arrived before a reset is not known beforehand, so the offset is taken
                // from the request itself.
                const auto at = requests[i].find("Range: bytes=");
                ASSERT_NE(at, std::string::npos) << requests[i];
                // 13 is the length of the text searched for; the number ends at the dash behind
                // it, so "Range: bytes=36864-" gives 36864.
                from = std::stoul(requests[i].substr(at + 13));
                // 0 would mean that nothing was kept, and more than 40000 that the client counted
                // bytes the server never sent.
                EXPECT_GT(from, 0u);
                EXPECT_LE(from, 40000u);
            }
            // With the offset filled in, the rest of the request is still checked byte for byte.
            // That the offset was the right one shows in the finished file, which would otherwise
            // have a gap or a repeat.
            EXPECT_EQ(requests[i], rangeRequestBytes("/velor07/main.zip", download.host(), from, ask.validator));
        }
        if (c.bodyBytes) {
            EXPECT_EQ(bodyBytesSent(download.server, *c.bodyBytes), *c.bodyBytes);
        }
    }
}

TEST(Resume, AContinuedTransferReportsItsProgressAgainstTheWholeFile)
{
    Download download({fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, true)});
    // Attached before the fetch, so that the events of the first try are recorded too.
    WorkRecorder recorder(download.http);
    download.fetch();
    const std::string& events = recorder.events();
    // The end of one body directly followed by the begin of the next marks the border between the
    // two tries.
    const auto second = events.find("E B");
    ASSERT_NE(second, std::string::npos) << events;
    EXPECT_TRUE(events.starts_with("B100000 ")) << events;
    EXPECT_TRUE(events.substr(0, second).ends_with("W30000 ")) << events;
    // the continued body starts where the file stood and counts up to its whole length
    const std::string rest = events.substr(second + 2);
    EXPECT_TRUE(rest.starts_with("B100000 W")) << rest;
    // 9 is the length of "B100000 W", so this reads the first count of the second try. Above
    // 30000, it includes the bytes already on disk; a count of that answer alone would start near
    // 0.
    EXPECT_GT(std::stol(rest.substr(9)), 30000);
    EXPECT_TRUE(rest.ends_with("W100000 E ")) << rest;
}

TEST(Resume, TheObserverSeesTheFileFromItsStartOnceAndJudgesItBeforeItTakesItsPlace)
{
    const struct
    {
        const char* what;
        std::vector<ScriptedReply> replies;
        // R stands for a start from byte 0, A for the bytes that follow however many tries bring
        // them, F for the finish with the length. A continuation adds no second R; a restart does.
        std::string events;
    } cases[] = {
        {"continued", {fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, true)}, "R A F100000 "},
        {"started over",
         {fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, false)},
         "R A R A F100000 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Download download(c.replies);
        // An older file already holds the final name, so the test can tell when it is replaced.
        writeFile(download.dir / "main.zip", "the earlier file");
        RecordingObserver observer;
        // Runs when all bytes are there but before the exchange: the old file is still in place
        // and the new one lies complete beside it. This order is what lets an observer refuse a
        // file without harm to the old one.
        observer.onFinished = [&](std::uint64_t) {
            EXPECT_EQ(readFile(download.dir / "main.zip"), "the earlier file");
            EXPECT_EQ(fs::file_size(download.dir / "main.zip.part"), file.size());
        };
        download.fetch("main.zip", &observer);
        EXPECT_EQ(observer.events, c.events);
        // After a restart the observer must hold only the second run of bytes: 100000, not 130000.
        EXPECT_TRUE(observer.bytes == file);
        EXPECT_TRUE(readFile(download.dir / "main.zip") == file);
    }
}

TEST(Resume, AFileTheObserverRefusesIsRemovedUnlessAContinuationExplainsItThenFetchedOnceMoreWhole)
{
    // the rest of another version of the file under the same tag: only the whole file in one answer can tell
    const std::string otherRest = "HTTP/1.1 206 Partial Content\r\n" + strongTag +
                                  "Content-Range: bytes 30000-99999/100000\r\nContent-Length: 70000\r\n\r\n" +
                                  std::string(70000, 'x');
    // Exactly what joining the first 30000 bytes to the wrong rest gives. Its length is right, so
    // only the content can betray it.
    const std::string otherFile = file.substr(0, 30000) + std::string(70000, 'x');
    // A refusal after a single answer is final, since fetching again would bring the same bytes. A
    // refusal after a continuation may come from two versions joined together, so the file is
    // fetched once more, whole and without a range.
    const struct
    {
        const char* what;
        std::vector<ScriptedReply> replies;
        std::vector<Ask> tries;
        // Each F is one judgement by the observer, so two of them show that the second, whole file
        // was judged as well.
        std::string events;
        // Tells whether the last judgement let the file through, and so which file holds the final
        // name afterwards.
        bool accepted;
    } cases[] = {
        {"refused in one answer: not fetched again",
         {fileReply(otherFile, strongTag, true)},
         {whole},
         "R A F100000 ",
         false},
        {"continued with the wrong rest, then whole",
         {fileReply(file, strongTag, true, 30000), {otherRest}, fileReply(file, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "R A F100000 R A F100000 ",
         true},
        {"continued, and whole as wrong again: the refusal stands",
         {fileReply(otherFile, strongTag, true, 30000), fileReply(otherFile, strongTag, true)},
         {whole, {30000, "\"v1\""}, whole},
         "R A F100000 R A F100000 ",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Download download(c.replies);
        writeFile(download.dir / "main.zip", "the earlier file");
        RecordingObserver observer;
        // Throwing from here is how the observer refuses. The exception must reach the caller
        // unchanged and not be retried like a network error.
        observer.onFinished = [&observer](std::uint64_t) {
            if (observer.bytes != file)
                throw EIdException("not the file the maker signed");
        };
        if (c.accepted) {
            download.fetch("main.zip", &observer);
            EXPECT_TRUE(readFile(download.dir / "main.zip") == file);
        } else {
            expectFailure<EIdException>([&] { download.fetch("main.zip", &observer); },
                                        "not the file the maker signed");
            // The refusal leaves the earlier file untouched.
            EXPECT_EQ(readFile(download.dir / "main.zip"), "the earlier file");
        }
        EXPECT_EQ(observer.events, c.events);
        // Gone after a refusal too: the refused bytes are complete, and keeping them would let a
        // later run build on them.
        EXPECT_FALSE(fs::exists(download.dir / "main.zip.part"));
        EXPECT_FALSE(fs::exists(download.dir / "main.zip.part.resume"));
        const auto requests = download.server.requests();
        ASSERT_EQ(requests.size(), c.tries.size());
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i], c.tries[i].from ? rangeRequestBytes("/velor07/main.zip", download.host(),
                                                                       *c.tries[i].from, c.tries[i].validator)
                                                   : requestBytes("/velor07/main.zip", download.host()))
                << i;
    }
}

TEST(Resume, ANextRunContinuesWhatAnEarlierOneLeftWhenTheSideFileFits)
{
    const struct
    {
        const char* what;
        // What happens to the files on disk between the first run and the next.
        std::function<void(const TempDir&)> meanwhile;
        // Whether the next run may ask for the rest; if not, it must fetch the whole file.
        bool continued;
    } cases[] = {
        {"as left", [](const TempDir&) {}, true},
        {"side file gone", [](const TempDir& dir) { fs::remove(dir / "main.zip.part.resume"); }, false},
        {"side file damaged", [](const TempDir& dir) { writeFile(dir / "main.zip.part.resume", "Kestrun"); }, false},
        {"side file cannot be opened (a folder in its place)",
         [](const TempDir& dir) {
             // The name has to be free before a folder can take it.
             fs::remove(dir / "main.zip.part.resume");
             fs::create_directory(dir / "main.zip.part.resume");
         },
         false},
        {"partial file as long as the file",
         [](const TempDir& dir) { writeFile(dir / "main.zip.part", std::string(file.size(), 'x')); }, false},
        {"partial file empty", [](const TempDir& dir) { writeFile(dir / "main.zip.part", ""); }, false},
        {"another download folder",
         [](const TempDir& dir) {
             const std::string text = readFile(dir / "main.zip.part.resume");
             // Swaps the 9 characters of the folder in the stored address for another one. Bytes
             // that came from a different address must not be continued, even if tag and length
             // fit. The replacement works on a copy, as text is const.
             writeFile(dir / "main.zip.part.resume", std::string(text).replace(text.find("/velor07/"), 9, "/other/"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second reply honours ranges, so it can serve both outcomes: the last 70000 bytes if
        // asked for them, otherwise the whole file.
        Download download({fileReply(file, strongTag, true, 30000), fileReply(file, strongTag, true)});
        // Without further tries the first cut ends the run and leaves its two files behind, as a
        // program that was closed would.
        download.http.Retry.furtherTries = 0;
        expectFailure<EIdConnClosedGracefully>([&] { download.fetch(); }, "Connection Closed Gracefully.");
        // Makes sure that each case starts from the same remains before it changes them.
        ASSERT_EQ(fs::file_size(download.dir / "main.zip.part"), 30000u);
        ASSERT_TRUE(fs::exists(download.dir / "main.zip.part.resume"));
        c.meanwhile(download.dir);

        // A fresh client knows nothing of the first run, so all it can go by is what lies on the
        // disk.
        net::TIdHTTP nextRun;
        nextRun.Retry.waitScale = 0;
        RecordingObserver observer;
        DownloadFile(nextRun, "main.zip", download.dir / "main.zip", &observer);
        const auto requests = download.server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The second request shows the decision. The tag in it was sent to the first client only,
        // so it must come from the side file.
        EXPECT_EQ(requests[1], c.continued ? rangeRequestBytes("/velor07/main.zip", download.host(), 30000, "\"v1\"")
                                           : requestBytes("/velor07/main.zip", download.host()));
        // The same for both outcomes, because the observer gets the file from byte 0 either way;
        // only the source of the first 30000 bytes differs.
        EXPECT_EQ(observer.events, "R A F100000 ");
        EXPECT_TRUE(observer.bytes == file); // the partial file's bytes read back from the disk, then the rest
        EXPECT_TRUE(readFile(download.dir / "main.zip") == file);
        EXPECT_FALSE(fs::exists(download.dir / "main.zip.part.resume"));
    }
}

TEST(Resume, TheLogTellsEachTryTheRangeAskedTheAnswerThePauseAndTheWholeFile)
{
    TempDir logFolder;
    ASSERT_TRUE(log::open(logFolder / "run.log"));
    // Three tries for three kinds of line: a refusal without bytes, a cut after 30000, and a
    // continuation that completes the file.
    Download download({{answer("503 Service Unavailable")},
                       fileReply(file, strongTag, true, 30000),
                       fileReply(file, strongTag, true)});
    download.fetch();
    // Closed before it is read back, so that the text is complete.
    log::close();
    const std::string text = readFile(logFolder / "run.log");
    const std::string address = download.server.baseUrl() + "main.zip";
    // The plain literals are wrapped in std::string because all elements of the list must have one
    // type.
    for (const std::string& line : {
             "Download main.zip: try 1 of " + address + "\n",
             std::string("Download main.zip: try 1 failed after 0 bytes: HTTP/1.1 503 Service Unavailable\n"),
             std::string("Download main.zip: waiting 0.000 s, then try 2 of at most 6 since the file last went "
                         "further\n"),
             "Download main.zip: try 2 of " + address + "\n",
             std::string("Answer: HTTP/1.1 200 OK\n"),
             std::string("Download main.zip: try 2 failed after 30000 bytes: Connection Closed Gracefully.\n"),
             "Download main.zip: try 3 of " + address + ", bytes 30000- if \"v1\"\n",
             std::string("Answer: HTTP/1.1 206 Partial Content\n"),
             std::string("Download main.zip: Content-Range bytes 30000-99999/100000\n"),
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;
    // The time taken varies, so the last line is checked in two halves around it.
    EXPECT_NE(text.find("Download main.zip: 100000 bytes in "), std::string::npos) << text;
    EXPECT_NE(text.find(" s, 3 tries\n"), std::string::npos) << text;
}

TEST(Resume, ThePauseIsReportedUntilItEndsAndAStopThereEndsTheDownloadAtOnce)
{
    // The third reply sends no byte at all, so that a try without progress leads to a real pause
    // with 30000 bytes already kept.
    Download download({{answer("503 Service Unavailable")},
                       fileReply(file, strongTag, true, 30000),
                       fileReply(file, strongTag, true, 0)});
    // Here the pauses must really pass, since their reports are what is tested.
    download.http.Retry.waitScale = 1;
    download.http.Retry.firstWait = std::chrono::milliseconds(100);
    // Shorter than the pause, so that several reports fit into the 100 ms.
    download.http.Retry.tick = std::chrono::milliseconds(20);
    std::vector<net::TRetryWait> reports;
    // Called on the way through a pause; an exception thrown here is the means to stop the
    // download.
    download.http.OnRetryWait = [&](net::TIdHTTP& sender, const net::TRetryWait& wait) {
        EXPECT_EQ(&sender, &download.http);
        reports.push_back(wait);
        // a stop while the cut file waits; the 503 before it waits to the end
        if (wait.position > 0 && wait.attempt == 3)
            throw EAbort();
    };
    // The stop must come out as it was thrown and not count as one more failed try.
    expectFailure<EAbort>([&] { download.fetch(); }, "Operation aborted");
    // The least there can be: start and end of the first pause, the immediate try after the cut,
    // and the pause that is stopped.
    ASSERT_GE(reports.size(), 4u);
    // the 503: a pause from its start to its end, reported every tick
    EXPECT_TRUE(reports[0].starting);
    EXPECT_EQ(reports[0].fileName, "main.zip");
    // Names the try that comes after the pause, not the one that failed.
    EXPECT_EQ(reports[0].attempt, 2);
    EXPECT_EQ(reports[0].attempts, 6);
    EXPECT_EQ(reports[0].position, 0);
    EXPECT_GT(reports[0].left.count(), 0);
    // Leaves 20 ms above the configured 100.
    EXPECT_LE(reports[0].left.count(), 120);
    // Looks for the start of the second wait; the report just before it is then the last of the
    // first pause, which must have run down to 0.
    std::size_t next = 1;
    while (next < reports.size() && !reports[next].starting)
        ++next;
    ASSERT_LT(next, reports.size());
    EXPECT_EQ(reports[next - 1].left.count(), 0);
    // the cut file brought 30000 bytes: tried again at once, then after a pause, where the stop comes
    EXPECT_EQ(reports[next].attempt, 2);
    // The 30000 bytes started the count anew, hence attempt 2 again and no time to wait. Without
    // them this would be attempt 3.
    EXPECT_EQ(reports[next].position, 30000);
    EXPECT_EQ(reports[next].length, 100000);
    EXPECT_EQ(reports[next].left.count(), 0);
    // The third connection brought nothing, so the count went up to 3. The handler threw at the
    // very first report of that pause, which makes it the last one.
    EXPECT_EQ(reports.back().attempt, 3);
    EXPECT_TRUE(reports.back().starting);
    // The 503, the cut and the empty answer: no connection was opened after the stop.
    EXPECT_EQ(download.server.connectionCount(), 3u);
    // what arrived stays for the next run
    EXPECT_EQ(fs::file_size(download.dir / "main.zip.part"), 30000u);
    // The side file has to stay along with the part, because without it the next run would start
    // from byte 0.
    EXPECT_TRUE(fs::exists(download.dir / "main.zip.part.resume"));
}
