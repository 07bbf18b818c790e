// The wizard form: its window, pages, buttons, the page flow and the frame around the two work steps
#pragma once

#include "core/archive/ZipMaster.h"
#include "core/net/TIdHTTP.h"
#include "core/shelllink/ShellLink.h"
#include "ui/PageTexts.h"

#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kestrun::ui {

class DriveComboBox;
class FolderEdit;
class IntegerEdit;
class Notebook;
class SpeedBar;

class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // A work step returns true when it ended normally (the frame then advances one page), false when it
    // ended early and has shown the page the wizard should stay on.
    using WorkStep = std::function<bool()>;
    // Replaces the two work steps (Next on ProxySettings, Next on Data); tests use this to drive the frame.
    void setWorkSteps(WorkStep componentInstallation, WorkStep dataInstallation);

    // Ends the wizard on the Abort page: Finish in front, Cancel hidden, the message in the error box.
    void AbortRouting(const std::string& message);

    // The controls, named after their roles.
    SpeedBar* JvSpeedBar1;
    QLabel* Image1;
    Notebook* Notebook1;
    QPushButton* btFINISH;
    QPushButton* btCANCEL;
    QPushButton* btNEXT;
    DriveComboBox* InstallDrive;
    QCheckBox* PROXY_USE;
    QLineEdit* PROXY_SERVER;
    IntegerEdit* PROXY_POORT;
    QProgressBar* ProgressBar;
    QRadioButton* rbSERVER;
    QRadioButton* rbWORKSTATION;
    FolderEdit* GegevensLocatie;

    // The non-visual components.
    net::TIdHTTP IdHTTP;
    archive::TZipMaster ZipMaster;
    TShellLink ShellLink;

    // The two work steps (Next on ProxySettings, Next on Data).
    bool ComponentInstallation();
    bool DataInstallation();
    // "<drive letter>:\VELOR07\" for the drive chosen on the Locatie page.
    std::string InstallFolder() const;

    // Progress of a fetch and of an unpacking on ProgressBar.
    void IdHTTPWorkBegin(net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t workCountMax);
    void IdHTTPWork(net::TIdHTTP& sender, net::TWorkMode mode, std::int32_t workCount);
    void IdHTTPWorkEnd(net::TIdHTTP& sender, net::TWorkMode mode);
    void ZipMasterTotalProgress(archive::TZipMaster& sender, std::int64_t totalSize, std::int32_t perCent);

public slots:
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();

private:
    void createPages(const QFont& bodyFont, const QFont& headingFont);
    void createButtons();
    void setTabOrder();
    void connectComponents();
    // Hands the proxy of the ProxySettings page to the HTTP client when "use a proxy" is checked; never clears it.
    void applyProxyChoice();
    void setBarPosition(int position);
    // Next's common frame around a work step.
    void runInFrame(const WorkStep& step);

    WorkStep m_componentInstallation;
    WorkStep m_dataInstallation;
};

} // namespace kestrun::ui
