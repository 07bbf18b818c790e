// The wizard form's behaviour without a window: page flow, Next's frame, Abort routing, the two work steps
#pragma once

#include "core/archive/ArrivingBytes.h"
#include "core/archive/StagedFiles.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Settings.h"
#include "core/net/DownloadFile.h"
#include "core/net/SystemProxy.h"
#include "core/net/TIdHTTP.h"
#include "core/release/ReleaseGuard.h"
#include "core/shelllink/ShellLink.h"
#include "core/sync/RemoteArchive.h"
#include "core/sync/UpdatePlan.h"
#include "wizard/FormView.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrun::wizard {

// One instance per run. The view forwards the user's clicks to the handlers below and mirrors what the form
// tells it; the form keeps the navigation state itself.
class TfrmMain
{
public:
    explicit TfrmMain(FormView& view);
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // A work step returns true when it ended normally (the frame then advances one page), false when it ended
    // early and has shown the page the wizard stays on.
    using WorkStep = std::function<bool()>;
    // Replaces the two work steps (Next on ProxySettings, Next on Data); an empty one keeps the form's own. Tests
    // drive the frame with this.
    void setWorkSteps(WorkStep componentInstallation, WorkStep dataInstallation);

    // Event handlers.
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();
    // The window's close box: true when the window may close now. During a work step the step is stopped first
    // and the window closes once it has returned.
    bool FormCloseQuery();

    // A repair's component installation is done: the finished page, Finish in front, Cancel hidden.
    void finishRepair();
    // Ends the wizard on the Abort page: Finish in front, Cancel hidden, the message in the error box.
    void AbortRouting(const std::string& message);
    // The modal Yes/No question (true only for Yes) and the error box, through the view; each is written to the
    // run's log with its answer.
    bool AskConfirmation(const std::string& question);
    void ShowErrorMessage(const std::string& text);

    // The two work steps.
    bool ComponentInstallation();
    bool DataInstallation();
    // "<drive letter>:\VELOR07\" for the drive chosen on the Locatie page.
    static std::string InstallFolder(char drive);

    // Progress of a fetch and of an unpacking on ProgressBar.
    void IdHTTPWorkBegin(net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t workCountMax);
    void IdHTTPWork(net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t workCount);
    void IdHTTPWorkEnd(net::TIdHTTP& sender, net::TWorkMode mode);
    void ZipMasterTotalProgress(archive::TZipMaster& sender, std::int64_t totalSize, std::int32_t perCent);
    // The pause before a fetch is tried again: reported to the view, the bar where the file stood, Cancel answered.
    void IdHTTPRetryWait(net::TIdHTTP& sender, const net::TRetryWait& wait);
    // Other programs hold files an archive would replace: the view asks to close them; "Annuleren" ends the step as
    // a confirmed Cancel does (EAbort), before anything of the archive is written.
    void ZipMasterFilesInUse(archive::TZipMaster& sender, const archive::TFilesInUse& held);

    // How often pending window messages run at most during a step (at the progress reports of fetches and
    // unpackings); 0: at every report. 50 ms unless set.
    void setMessageInterval(std::chrono::steady_clock::duration interval);

    // The state the view mirrors.
    Page activePage() const;
    bool nextEnabled() const;
    bool cancelVisible() const;
    Button buttonInFront() const; // Next or Finish
    bool busy() const;
    int barMaximum() const;
    int barPosition() const;
    bool stepRunning() const;

    // Finds the system's proxy for an address, to fill the Proxy page with; tests put their own in its place.
    std::function<net::SystemProxy(const std::string& address)> SystemProxyLookup = net::systemProxyFor;
    // Set: the fields a step reads are what the view shows passed through it (the answers of a command line).
    std::function<FormFields(FormFields shown)> FieldAnswers;

    // The non-visual components.
    net::TIdHTTP IdHTTP;
    archive::TZipMaster ZipMaster;
    TShellLink ShellLink;

private:
    class Frame;

    void setActivePage(int page);
    void advance();
    void showLastPage();
    void bringFinishToFront();
    void hideCancel();
    // The view's fields, with FieldAnswers over them when set.
    FormFields readFields() const;
    // What a confirmed Cancel does: the Abort page, Cancel hidden, Finish in front, the running step asked to stop.
    void cancelConfirmed();
    void setNextEnabled(bool enabled);
    void setBusy(bool busy);
    void setBar(int maximum, int position);
    void runInFrame(const WorkStep& step);
    // Asks the step to stop at its next progress report.
    void requestStop();
    // Lets pending window messages run (now and then) and ends the step with EAbort when the user has stopped it.
    void letMessagesRun();
    void stopIfRequested() const;

    // Fills the Proxy page with the system's proxy for the download address, when the system names one.
    void offerSystemProxy();
    // The proxy login question (IdHTTP's OnProxyAuthorization), through the view and into the log.
    std::optional<net::ProxyCredentials> askProxyLogin(bool refused);

    // The parts of the work steps.
    void applyProxyChoice(const FormFields& fields);
    // Fetches fileName into localPath under the release check; an archive is read once, what stays says so in use.
    void fetch(const std::string& fileName, const std::string& localPath, FileUse use = FileUse::ReadOnce);
    void unzip(const std::string& path);
    // The components' archives in their order (each one's entries replace their namesakes of those before): only the
    // entries that differ from the installed files are fetched and written, and over an installed release they take
    // their places together once all are there, or none does, the engine library with them. Refuses a release older
    // than the one installed before anything is fetched beyond the manifest, and records what it installed.
    void installArchives(const std::string& installFolder, const std::vector<std::string>& archives);
    struct ArchiveSource;
    ArchiveSource locateArchive(const std::string& name, const std::string& installFolder);
    // The archive's directory from the server, checked against its signed entry list when it has one; the whole file
    // when the server sends no ranges.
    void readArchiveDirectory(ArchiveSource& source, const std::string& name, const std::string& installFolder);
    // Fetches the archive whole, where the server answered a range request with something other than ranges.
    void fetchWithoutRanges(const std::string& name, const std::string& path);
    // alongside: the archive is unpacked on a thread of its own while its spans arrive.
    void installArchive(ArchiveSource& source, const sync::ArchivePlan& plan, const std::string& installFolder,
                        bool alongside);
    // Unpacks the archive at path that holds only the spans of the entries chosen, with the entries of directory when
    // set (instead of its own central directory).
    void unzipSpans(const std::string& path, std::optional<archive::ZipDirectory> directory);
    net::SpanFetchReport fetchSpansOf(const ArchiveSource& source, const sync::ArchivePlan& plan,
                                      const std::string& path, const sync::SpanProgress& progress);
    net::SpanFetchReport fetchWhileUnpacking(const ArchiveSource& source, const sync::ArchivePlan& plan,
                                             const std::string& path);
    // Waits in slices until unpacked, the messages running between them; raises EAbort for a confirmed Cancel.
    void waitForUnpacking(const archive::ArrivingBytes& arriving, const std::atomic<bool>& unpacked);
    // Fetches the engine library, unless the installed copy is the one the signed manifest lists. One that replaces
    // an installed copy waits in staged, to take its place with the archives' files; one equal to it is dropped.
    void fetchEngineLibrary(const std::string& installFolder, archive::StagedFiles& staged);
    // Before data.zip replaces files in the data folder: true when it replaces none or the user answered Yes (the
    // files then kept in a dated backup folder); false on No, with the archive removed again and nothing changed.
    bool mayReplaceData(const std::string& dataFolder, const std::string& archive);
    // Fetches fileName beside target, which it leaves as it was (only target's folder is made where missing), and
    // returns the path it waits under; a file that cannot be made there is named as target.
    std::string fetchBeside(const std::string& fileName, const std::string& target, FileUse use = FileUse::ReadOnce);
    // Puts the file fetchBeside returned in target's place; raises EFCreateError naming target when it cannot.
    static void putInPlace(const std::string& fetched, const std::string& target);
    void writeShortcut(const std::string& installFolder);
    // After the components are installed in installFolder: Setup copied there with its catalogues, its files and the
    // engine library added to the installation's record, and the system's uninstall entry written. A failure is
    // logged and leaves the installation as it is.
    void keepSetupAndRegister(const std::string& installFolder);
    // When a key is built in and no manifest is taken yet: fetches release.manifest into folder, takes it when its
    // signature verifies with the key, removes it.
    void fetchManifest(const std::string& folder);

    FormView& m_view;
    WorkStep m_componentInstallation;
    WorkStep m_dataInstallation;
    Page m_page = Start;
    bool m_nextEnabled = true;
    bool m_cancelVisible = true;
    Button m_front = Button::Next;
    bool m_busy = false;
    int m_barMaximum = 100;
    int m_barPosition = 0;
    bool m_stepRunning = false;
    bool m_stopRequested = false;
    bool m_closeRequested = false;
    std::chrono::steady_clock::duration m_messageInterval = std::chrono::milliseconds(50);
    std::chrono::steady_clock::time_point m_lastMessages{};
    std::string m_workFile;
    WorkKind m_workKind = WorkKind::Fetch;
    std::int32_t m_workLength = 0;
    int m_workPercent = -1;
    // the release check of this run: the manifest is fetched before the first file, when a key is built in
    release::ReleaseGuard m_release{releaseKey()};
    net::SystemProxy m_systemProxy; // what the Proxy page was filled with
    std::string m_proxyUser;        // the user name of the last proxy login given
};

} // namespace kestrun::wizard
