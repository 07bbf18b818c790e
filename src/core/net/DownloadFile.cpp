// Fetching one file from the download server: the tries, their requests and what is kept of each answer
#include "core/net/DownloadFile.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Log.h"
#include "core/common/Settings.h"
#include "core/i18n/Translate.h"
#include "core/net/PartialDownload.h"
#include "core/net/RangeHeaders.h"
#include "core/net/RetryWait.h"
#include "core/net/SocketError.h"

#include <algorithm>
#include <chrono>

namespace kestrun {

namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// Raised from the head of an answer that does not continue the partial file; the file then starts over from byte 0.
struct StartOver
{
};

// The failure of a 2xx answer that cannot be used for the file.
Exception unusableAnswer(const TIdHTTP& http)
{
    return Exception(Translate("HTTP Error:") + formatCodeText(http.ResponseCode(), http.ResponseText()));
}

// The file as an accepted answer's body writes it: a body that passes the file's length its answer declared fails
// at once, before the bytes beyond it reach the disk.
class DeclaredBody : public OutputStream
{
public:
    DeclaredBody(PartialDownload& part, const TIdHTTP& http, const std::uint64_t& length)
        : m_part(part), m_http(http), m_length(length)
    {
    }
    void write(const char* data, std::size_t size) override
    {
        if (m_length > 0 && size > m_length - std::min(m_length, m_part.position()))
            throw unusableAnswer(m_http);
        m_part.write(data, size);
    }
    std::uint64_t position() const override
    {
        return m_part.position();
    }
    bool setSize(std::uint64_t size) override
    {
        return m_part.setSize(size);
    }

private:
    PartialDownload& m_part;
    const TIdHTTP& m_http;
    const std::uint64_t& m_length; // 0 while no answer declared it
};

// One call of DownloadFile.
class FileFetch
{
public:
    FileFetch(TIdHTTP& http, const std::string& fileName, const std::string& localPath, DownloadObserver* observer,
              FileUse use)
        : m_http(http), m_fileName(fileName), m_address(downloadBaseAddress() + fileName), m_use(use),
          m_part(localPath, observer), m_resume(m_part.resumable(m_address)), m_mark(m_resume ? m_part.size() : 0)
    {
    }

    void run()
    {
        const Clock::time_point start = Clock::now();
        int tries = transfer(start);
        // what the file's judge or its move into place raises is no failed transfer: it is never tried again; only a
        // file pieced together from several answers that the judge refuses is fetched once more, whole in one answer
        if (!judged()) {
            m_part.renew();
            m_resume.reset();
            m_refused = false;
            m_mark = 0;
            tries += transfer(start);
            m_part.judge();
        }
        const std::uint64_t bytes = m_part.position();
        m_part.commit(m_use == FileUse::Kept);
        log::write("Download " + m_fileName + ": " + std::to_string(bytes) + " bytes in " +
                   log::seconds(Clock::now() - start) + ", " + std::to_string(tries) + " tries");
    }

private:
    // The tries until the file is whole; returns their count.
    int transfer(Clock::time_point start)
    {
        RetrySchedule schedule(m_http.Retry);
        Clock::time_point answered = start; // the last answer, or the first try
        int tries = 1;
        for (;; ++tries) {
            try {
                fetchOnce(tries);
                return tries;
            } catch (const StartOver&) {
                startOver("the answer does not continue the partial file");
            } catch (const Exception& error) {
                if (continuationRefused(error)) {
                    startOver("the server refused the range");
                    continue;
                }
                const bool progressed = madeProgress();
                auto wait = isNetworkFault(error) ? schedule.next(progressed, retryAfterOf(m_http, error))
                                                  : std::optional<Milliseconds>();
                if (progressed || !m_http.ResponseText().empty())
                    answered = Clock::now();
                else if (wait && Clock::now() - answered + *wait >= m_http.Retry.silentLimit)
                    wait.reset(); // tries that get no answer at all end within the limit in all
                log::write("Download " + m_fileName + ": try " + std::to_string(tries) + " failed after " +
                           std::to_string(m_part.size()) + " bytes: " + withLineFeeds(error.message()));
                if (!wait) {
                    log::write("Download " + m_fileName + ": given up after " + std::to_string(tries) + " tries, " +
                               log::seconds(Clock::now() - start));
                    throw;
                }
                m_resume = m_refused ? std::nullopt : m_part.resumable(m_address);
                pause(*wait, schedule);
            }
        }
    }

    // The judge's verdict on the whole file; false when it refused a file that holds bytes of more than one answer,
    // which is then gone (an answer that continued another version of the file would explain the refusal).
    bool judged()
    {
        const bool continued = m_part.continued();
        try {
            m_part.judge();
            return true;
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& refusal) {
            if (!continued)
                throw;
            log::write("Download " + m_fileName + ": refused after a continuation, fetched once more from byte 0: " +
                       withLineFeeds(refusal.message()));
            return false;
        }
    }

    // One GET; returns when the file is whole.
    void fetchOnce(int tries)
    {
        m_accepted = false;
        m_asked = m_resume.has_value();
        const std::uint64_t from = m_part.size();
        log::write("Download " + m_fileName + ": try " + std::to_string(tries) + " of " + m_address +
                   (m_asked ? ", bytes " + std::to_string(from) + "- if " + m_resume->validator : std::string()));
        try {
            const RangeHeaders range(m_http, m_asked ? "bytes=" + std::to_string(from) + "-" : std::string(),
                                     m_asked ? m_resume->validator : std::string());
            DeclaredBody body(m_part, m_http, m_length);
            m_http.Get(m_address, body, [this, from] { accept(from); });
        } catch (const EIdConnClosedGracefully&) {
            // a 2xx answer that is not the file fails with its status, whether its body arrived whole or not
            const int code = m_http.ResponseCode();
            if (m_accepted || code <= 200 || code > 299)
                throw;
        }
        if (!m_accepted)
            throw unusableAnswer(m_http);
        // a body that ended before the file's length (one read until the connection closed) is a cut like any other
        if (m_length > 0 && m_part.position() != m_length)
            throw connClosedGracefully();
    }

    // The head of an accepted answer: what its body is to the file.
    void accept(std::uint64_t from)
    {
        const ResponseHead& head = m_http.Response();
        if (!head.contentRange.empty()) // the status line itself is in the client's log
            log::write("Download " + m_fileName + ": Content-Range " + head.contentRange);
        if (head.code == 206 && m_asked) {
            const auto range = parseContentRange(head.contentRange);
            const auto length = static_cast<std::int64_t>(m_resume->length);
            // a server that sends the rest whatever If-Range says still names the version it sends
            const std::string validator = validatorOf(head);
            const bool fits = range && range->first == static_cast<std::int64_t>(from) && range->complete &&
                              *range->complete == length && range->last == length - 1 &&
                              (!head.contentLength || *head.contentLength == length - range->first) &&
                              (validator.empty() || validator == m_resume->validator);
            if (!fits)
                throw StartOver();
            m_part.continueAtEnd();
            m_length = m_resume->length;
            m_accepted = true;
        } else {
            // the whole file (a 200, also one that answers a range: the file changed or the server sends no ranges),
            // or the body of an answer that will fail with its status
            const std::string validator = validatorOf(head);
            const bool keep = head.code == 200 && !validator.empty() && head.contentLength && *head.contentLength > 0;
            m_part.startOver(keep ? std::optional<ResumeInfo>(ResumeInfo{
                                        m_address, validator, static_cast<std::uint64_t>(*head.contentLength)})
                                  : std::nullopt);
            m_length = head.code == 200 && head.contentLength ? static_cast<std::uint64_t>(*head.contentLength) : 0;
            m_accepted = head.code == 200;
            // a file begun anew may be continued again: only the continuation that was refused is never asked twice
            if (keep)
                m_refused = false;
        }
    }

    // A 416 to a request for the rest of the file: the partial file does not fit the file any more.
    bool continuationRefused(const Exception& error) const
    {
        const auto* answer = dynamic_cast<const EIdHTTPProtocolException*>(&error);
        return answer && answer->errorCode() == 416 && m_asked && !m_refused;
    }

    // Starts the file over at the next try, at once; a second refusal is not answered by starting over again.
    void startOver(const char* why)
    {
        log::write("Download " + m_fileName + ": starting over from byte 0: " + why);
        m_refused = true;
        m_resume.reset();
    }

    // True when the try brought the file far enough beyond where it stood when the count of tries last began anew.
    bool madeProgress()
    {
        const RetryPolicy& policy = m_http.Retry;
        const std::uint64_t whole = m_length > 0 ? m_length : m_resume ? m_resume->length : 0;
        const auto share = static_cast<std::uint64_t>(static_cast<double>(whole) * policy.progressShare);
        const std::uint64_t step = std::max<std::uint64_t>(whole > 0 ? std::min(policy.progressBytes, share)
                                                                       : policy.progressBytes,
                                                           1);
        const std::uint64_t now = m_part.size();
        if (now < m_mark || now - m_mark < step)
            return false;
        m_mark = now;
        return true;
    }

    // Waits before the next try; what its report raises (the user's stop) ends the download.
    void pause(Milliseconds wait, const RetrySchedule& schedule)
    {
        TRetryWait report;
        report.fileName = m_fileName;
        report.position = static_cast<std::int64_t>(m_part.size());
        report.length = m_resume ? static_cast<std::int64_t>(m_resume->length) : 0;
        pauseBeforeRetry(m_http, "Download " + m_fileName, report, wait, schedule);
    }

    TIdHTTP& m_http;
    std::string m_fileName;
    std::string m_address;
    FileUse m_use;
    PartialDownload m_part;
    std::optional<ResumeInfo> m_resume; // what the next try continues
    bool m_asked = false;               // the current try asked for the rest of the file
    bool m_accepted = false;            // its answer is the file (or its rest)
    bool m_refused = false;             // a continuation was refused: not continued again until begun anew
    std::uint64_t m_length = 0;         // the whole file's length, 0 when the answer did not say
    std::uint64_t m_mark;               // the partial file's size when the count of tries last began anew
};

} // namespace

void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath,
                  net::DownloadObserver* observer, FileUse use)
{
    // the local file is checked and the partial file made before any byte goes on the wire, so that a bad path
    // never reaches the server
    FileFetch(http, fileName, localPath, observer, use).run();
}

} // namespace kestrun
