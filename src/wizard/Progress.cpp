// The progress rules: ProgressBar during fetches and unpackings, pending messages, and the user's stop
#include "wizard/TfrmMain.h"

#include <algorithm>

namespace kestrun::wizard {

void TfrmMain::setBar(int maximum, int position)
{
    m_barMaximum = maximum;
    // a position outside the range shows clamped, as the bar of the original window system did
    m_barPosition = std::clamp(position, 0, std::max(maximum, 0));
    m_view.setBar(m_barMaximum, m_barPosition);
}

void TfrmMain::setMessageInterval(std::chrono::steady_clock::duration interval)
{
    m_messageInterval = interval;
}

void TfrmMain::letMessagesRun()
{
    // the stop is looked for at every report; the message loop turns only now and then, since a fast transfer or
    // an archive of many small entries would otherwise spend a good part of its time there
    if (std::chrono::steady_clock::now() - m_lastMessages >= m_messageInterval) {
        m_lastMessages = std::chrono::steady_clock::now();
        m_view.processMessages();
    }
    stopIfRequested();
}

void TfrmMain::IdHTTPWorkBegin(net::TIdHTTP& sender, net::TWorkMode, std::int32_t workCountMax)
{
    // the body of a refused answer is read only to be dropped: it is no progress of the file
    m_workLength = sender.ResponseCode() / 100 == 2 ? workCountMax : 0;
    m_workPercent = -1;
    if (workCountMax > 0)
        setBar(workCountMax, m_barPosition);
}

void TfrmMain::IdHTTPWork(net::TIdHTTP&, net::TWorkMode, std::int32_t workCount)
{
    setBar(m_barMaximum, workCount);
    if (m_workLength > 0) {
        const int percent = static_cast<int>(std::int64_t{std::min(workCount, m_workLength)} * 100 / m_workLength);
        if (percent != m_workPercent)
            m_view.reportWork(m_workKind, m_workFile, m_workPercent = percent);
    }
    letMessagesRun(); // the window stays live during a fetch too, so that Cancel can stop it
}

void TfrmMain::IdHTTPWorkEnd(net::TIdHTTP&, net::TWorkMode)
{
    setBar(m_barMaximum, 0);
}

void TfrmMain::IdHTTPRetryWait(net::TIdHTTP&, const net::TRetryWait& wait)
{
    if (wait.starting) {
        // the bar stays where the file stands: the next try goes on from there
        if (wait.length > 0)
            setBar(static_cast<std::int32_t>(wait.length), static_cast<std::int32_t>(wait.position));
        m_view.reportRetry(wait.fileName, wait.attempt, wait.attempts);
        m_lastMessages = {}; // the window answers at once when the pause begins
    }
    letMessagesRun(); // a confirmed Cancel ends the pause here
}

void TfrmMain::ZipMasterTotalProgress(archive::TZipMaster&, std::int64_t, std::int32_t perCent)
{
    // an unpacking shows its percentage on a 0-100 bar; against a byte-sized maximum it would stay empty
    setBar(100, perCent);
    const int percent = std::clamp(perCent, 0, 100);
    if (perCent != 101 && percent != m_workPercent)
        m_view.reportWork(WorkKind::Unpack, m_workFile, m_workPercent = percent);
}

} // namespace kestrun::wizard
