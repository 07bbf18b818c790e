// The wizard form: its window, pages, buttons, the page flow and the frame around the two work steps
#pragma once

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

public slots:
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();

private:
    void createPages(const QFont& bodyFont, const QFont& headingFont);
    void createButtons();
    void setTabOrder();
    // Next's common frame around a work step.
    void runInFrame(const WorkStep& step);

    WorkStep m_componentInstallation;
    WorkStep m_dataInstallation;
};

} // namespace kestrun::ui
