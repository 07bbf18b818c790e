// The wizard form's page flow: Next, Cancel, Finish, the close box, Next's frame and the Abort routing
#include "wizard/TfrmMain.h"

#include "core/common/Exceptions.h"
#include "core/common/Log.h"
#include "core/common/Settings.h"
#include "core/i18n/Translate.h"

namespace kestrun::wizard {

// Next's common frame: its closing part (default cursor, Next enabled) runs however the step ends.
class TfrmMain::Frame
{
public:
    explicit Frame(TfrmMain& form) : m_form(form)
    {
        m_form.m_stepRunning = true;
        m_form.m_stopRequested = false;
    }
    ~Frame()
    {
        m_form.m_stepRunning = false;
        m_form.setBusy(false);
        m_form.setNextEnabled(true);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

private:
    TfrmMain& m_form;
};

TfrmMain::TfrmMain(FormView& view) : m_view(view)
{
    IdHTTP.OnWorkBegin = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t max) {
        IdHTTPWorkBegin(sender, mode, max);
    };
    IdHTTP.OnWork = [this](net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t count) {
        IdHTTPWork(sender, mode, count);
    };
    IdHTTP.OnWorkEnd = [this](net::TIdHTTP& sender, net::TWorkMode mode) { IdHTTPWorkEnd(sender, mode); };
    IdHTTP.OnRetryWait = [this](net::TIdHTTP& sender, const net::TRetryWait& wait) { IdHTTPRetryWait(sender, wait); };
    // Cancel answers while a fetch connects, shakes hands and waits for its answer, as it does during the transfer
    IdHTTP.OnWaiting = [this](net::TIdHTTP&) { letMessagesRun(); };
    IdHTTP.OnProxyAuthorization = [this](net::TIdHTTP&, bool refused) { return askProxyLogin(refused); };
    ZipMaster.OnTotalProgress = [this](archive::TZipMaster& sender, std::int64_t total, std::int32_t perCent) {
        ZipMasterTotalProgress(sender, total, perCent);
    };
    // the window repaints and Cancel answers while an archive is unpacked
    ZipMaster.OnProcessMessages = [this] { letMessagesRun(); };
    ZipMaster.OnFilesInUse = [this](archive::TZipMaster& sender, const archive::TFilesInUse& held) {
        ZipMasterFilesInUse(sender, held);
    };
    m_componentInstallation = [this] { return ComponentInstallation(); };
    m_dataInstallation = [this] { return DataInstallation(); };
}

void TfrmMain::setWorkSteps(WorkStep componentInstallation, WorkStep dataInstallation)
{
    if (componentInstallation)
        m_componentInstallation = std::move(componentInstallation);
    if (dataInstallation)
        m_dataInstallation = std::move(dataInstallation);
}

void TfrmMain::FormCreate()
{
    m_page = Start;
    log::write("Page Start");
    m_view.showPage(Start);
    m_view.selectDrive('C');
}

void TfrmMain::btNEXTClick()
{
    if (!m_nextEnabled) // a click queued behind the first one finds Next disabled
        return;
    // nothing may cross the window system's event loop: what a step does not catch ends here, after the
    // frame's cleanup, in the application's error box
    try {
        switch (m_page) {
        case ProxySettings:
            runInFrame(m_componentInstallation);
            break;
        case Data:
            runInFrame(m_dataInstallation);
            break;
        default:
            if (m_page == Locatie)
                offerSystemProxy(); // the Proxy page opens with it
            advance();
            break;
        }
    } catch (const EAbort&) {
        // the user stopped the step: it ends without its final advance, and a stop is never shown
    } catch (const std::exception& error) {
        ShowErrorMessage(error.what());
    }
    if (m_closeRequested)
        m_view.closeWindow();
}

void TfrmMain::runInFrame(const WorkStep& step)
{
    setNextEnabled(false);
    advance();
    setBusy(true);
    bool endedNormally = false;
    {
        Frame frame(*this);
        m_view.processMessages(); // the new page is painted before the step starts
        stopIfRequested();        // a Cancel confirmed in the meantime: the step does not start
        endedNormally = step();
    }
    if (endedNormally)
        advance(); // ignored when the step has gone to the last page
}

void TfrmMain::btCANCELClick()
{
    if (!m_cancelVisible)
        return;
    const std::string question = Translate("De installatie is niet voltooid.") + "\r" + Translate("Bent u zeker ?");
    if (!AskConfirmation(question))
        return;
    cancelConfirmed();
}

void TfrmMain::cancelConfirmed()
{
    showLastPage();
    hideCancel();
    bringFinishToFront();
    requestStop();
}

void TfrmMain::btFINISHClick()
{
    if (FormCloseQuery())
        m_view.closeWindow();
}

bool TfrmMain::FormCloseQuery()
{
    if (!m_stepRunning)
        return true;
    m_closeRequested = true;
    requestStop();
    return false;
}

void TfrmMain::finishRepair()
{
    log::write("The repair is done");
    setActivePage(Einde);
    hideCancel();
    bringFinishToFront();
}

FormFields TfrmMain::readFields() const
{
    const FormFields shown = m_view.readFields();
    return FieldAnswers ? FieldAnswers(shown) : shown;
}

void TfrmMain::AbortRouting(const std::string& message)
{
    showLastPage();
    bringFinishToFront();
    hideCancel();
    ShowErrorMessage(message);
}

bool TfrmMain::AskConfirmation(const std::string& question)
{
    log::write("Question: " + question);
    const bool yes = m_view.askConfirmation(question);
    log::write(yes ? "Answered Yes" : "Answered No");
    return yes;
}

void TfrmMain::ShowErrorMessage(const std::string& text)
{
    log::write("Error box: " + text);
    m_view.showErrorMessage(text);
}

void TfrmMain::offerSystemProxy()
{
    const std::string address = downloadBaseAddress();
    m_systemProxy = SystemProxyLookup(address);
    if (m_systemProxy.server.empty()) {
        log::write("System proxy for " + address + ": none (" + m_systemProxy.source + ")");
        return;
    }
    const std::string port = std::to_string(m_systemProxy.port);
    log::write("System proxy for " + address + ": " + m_systemProxy.server + ":" + port + " (from " +
               m_systemProxy.source + "); the Proxy page proposes it");
    m_view.setProxyFields(m_systemProxy.server, port);
}

std::optional<net::ProxyCredentials> TfrmMain::askProxyLogin(bool refused)
{
    const std::string proxy = IdHTTP.proxyName();
    log::write("Proxy login asked for " + proxy + (refused ? ", the last one refused" : ""));
    std::optional<ProxyCredentials> login = m_view.askProxyLogin({proxy, m_proxyUser, refused});
    if (!login) {
        log::write("Proxy login cancelled");
        return std::nullopt;
    }
    m_proxyUser = login->user;
    log::write("Proxy login given for the user " + login->user);
    return net::ProxyCredentials{std::move(login->user), std::move(login->password)};
}

void TfrmMain::requestStop()
{
    if (m_stepRunning)
        m_stopRequested = true;
}

void TfrmMain::stopIfRequested() const
{
    if (m_stopRequested)
        throw EAbort();
}

void TfrmMain::setActivePage(int page)
{
    if (page < 0 || page >= PageCount || page == m_page)
        return;
    m_page = static_cast<Page>(page);
    log::write(std::string("Page ") + pageName(m_page));
    if (m_page == Einde)
        log::write("Outcome: the installation is finished");
    else if (m_page == Abort)
        log::write("Outcome: the installation is not finished");
    m_view.showPage(m_page);
}

void TfrmMain::advance()
{
    setActivePage(m_page + 1);
}

void TfrmMain::showLastPage()
{
    setActivePage(PageCount - 1);
}

void TfrmMain::bringFinishToFront()
{
    m_front = Button::Finish;
    m_view.bringToFront(Button::Finish);
}

void TfrmMain::hideCancel()
{
    m_cancelVisible = false;
    m_view.hideButton(Button::Cancel);
}

void TfrmMain::setNextEnabled(bool enabled)
{
    m_nextEnabled = enabled;
    m_view.setButtonEnabled(Button::Next, enabled);
}

void TfrmMain::setBusy(bool busy)
{
    m_busy = busy;
    m_view.setBusyCursor(busy);
}

Page TfrmMain::activePage() const
{
    return m_page;
}

bool TfrmMain::nextEnabled() const
{
    return m_nextEnabled;
}

bool TfrmMain::cancelVisible() const
{
    return m_cancelVisible;
}

Button TfrmMain::buttonInFront() const
{
    return m_front;
}

bool TfrmMain::busy() const
{
    return m_busy;
}

int TfrmMain::barMaximum() const
{
    return m_barMaximum;
}

int TfrmMain::barPosition() const
{
    return m_barPosition;
}

bool TfrmMain::stepRunning() const
{
    return m_stepRunning;
}

} // namespace kestrun::wizard
