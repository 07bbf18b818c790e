// The Qt view of the wizard form: widgets built from the form data, the user's events forwarded to the wizard
#pragma once

#include "wizard/FormView.h"
#include "wizard/TfrmMain.h"

#include <QWidget>

// Joins a Qt window to the wizard's abstract view, so that the wizard logic can drive the form
// without knowing its widgets. The window owns the logic object as a member, and that object calls
// back through the FormView overrides. The control pointers, the stored bar state and the logic
// all belong to one window and share its lifetime.
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace kestrun::ui {

class DriveComboBox;
class FolderEdit;
class IntegerEdit;
class SpeedBar;

// QWidget must stay the first base, because moc expects the QObject class in front.
class FormWindow : public QWidget, public wizard::FormView
{
    Q_OBJECT

public:
    explicit FormWindow(QWidget* parent = nullptr);
    ~FormWindow() override;

    // The wizard behind the window.
    wizard::TfrmMain& form();

    // The controls, named after their roles.
    SpeedBar* JvSpeedBar1 = nullptr;
    // Like the other control pointers, null until createControls runs; the widget belongs to its
    // Qt parent and is not deleted through this pointer.
    QLabel* Image1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QPushButton* btFINISH = nullptr;
    QPushButton* btCANCEL = nullptr;
    QPushButton* btNEXT = nullptr;
    DriveComboBox* InstallDrive = nullptr;
    QCheckBox* PROXY_USE = nullptr;
    QLineEdit* PROXY_SERVER = nullptr;
    IntegerEdit* PROXY_POORT = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QRadioButton* rbSERVER = nullptr;
    QRadioButton* rbWORKSTATION = nullptr;
    FolderEdit* GegevensLocatie = nullptr;

    // wizard::FormView
    void showPage(wizard::Page page) override;
    void setButtonEnabled(wizard::Button button, bool enabled) override;
    void bringToFront(wizard::Button button) override;
    void hideButton(wizard::Button button) override;
    void setBusyCursor(bool busy) override;
    void setBar(int maximum, int position) override;
    void selectDrive(char letter) override;
    wizard::FormFields readFields() override;
    void setDataFolder(const std::string& folder) override;
    bool askConfirmation(const std::string& question) override;
    void showErrorMessage(const std::string& text) override;
    void showOutcome(const std::string& text) override;
    void processMessages() override;
    void closeWindow() override;
    bool askDataReplacement(const std::string& question) override;
    bool askFilesInUse(const std::string& held, bool again) override;
    void setProxyFields(const std::string& server, const std::string& portText) override;
    std::optional<wizard::ProxyCredentials> askProxyLogin(const wizard::ProxyLoginQuestion& question) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    QWidget* createControl(const wizard::ControlData& data, QWidget* parent);
    void setTabOrder();
    QPushButton* button(wizard::Button which) const;
    void showBar();

    // True between setBusyCursor(true) and setBusyCursor(false); meanwhile setBar only stores its
    // values.
    bool m_busy = false;
    // Latest values given to setBar, which can be ahead of what the bar shows.
    int m_barMaximum = 100;
    int m_barPosition = 0;
    // Declared last, so it is built after the fields its callbacks use and destroyed before them.
    wizard::TfrmMain m_form;
};

} // namespace kestrun::ui
