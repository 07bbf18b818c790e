// The Win32 view of the wizard form: controls built from the form data, the user's events forwarded to the wizard
#pragma once

#include "win32/DriveList.h"
#include "win32/EditControls.h"
#include "win32/Layout.h"
#include "wizard/FormView.h"
#include "wizard/TfrmMain.h"

#include <functional>
#include <string_view>
#include <vector>
#include <windows.h>

namespace kestrun::win32 {

class FormWindow final : public wizard::FormView
{
public:
    FormWindow();
    ~FormWindow() override;
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    // Makes the window, client area 535 x 392 design pixels centred on the screen, with every control, opens the
    // Start page and shows the window with showCommand.
    void create(int showCommand);
    HWND handle() const;
    wizard::TfrmMain& form();
    // The control of this name in the form data ("btNEXT", "PROXY_POORT", "Label23", ...); nullptr when none.
    HWND control(std::string_view name) const;
    HWND browseButton() const;

    // The folder dialog behind the browse button; tests replace it.
    BrowseDialog browseDialog = browseForFolder;

    // Runs work once the message loop has started (the window shown and painted): what the user sees it do.
    void afterShown(std::function<void()> work);
    // Runs the message loop until the window has closed; the dialog keys (Tab, Enter, Escape, mnemonics) go through
    // the dialog manager. Returns the exit code of the quit message.
    int runMessageLoop();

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

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // True when the message was handled, its result in m_result; otherwise the default handling follows.
    bool onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Gives the focus back to the control that last had it, else to the button in front.
    void restoreFocus();
    void createControls();
    HWND createControl(const wizard::ControlData& data, int id);
    // Lays the window out at the scale: fonts made again, the frame at the suggested place (none: centred on the
    // work area), every control at its design rectangle scaled.
    void applyScale(const Scale& scale, const RECT* suggested);
    // The window's frame at the current scale, centred on the work area.
    RECT centredFrame() const;
    void layOutControls();
    void placeControl(const wizard::ControlData& data, HWND control);
    void onCommand(int id, int code);
    HWND button(wizard::Button which) const;
    // True when the message was a dialog key for the window and has been handled.
    bool dialogMessage(MSG& message);

    Scale m_scale;
    HWND m_window = nullptr;
    HWND m_panel = nullptr;
    HWND m_browse = nullptr;
    HFONT m_bodyFont = nullptr;
    HFONT m_headingFont = nullptr;
    HBRUSH m_white = nullptr;
    std::vector<HWND> m_controls; // by position in the form data
    DriveList m_drives;
    bool m_busy = false;
    HWND m_lastFocus = nullptr;
    LRESULT m_result = 0;
    std::function<void()> m_afterShown;
    wizard::TfrmMain m_form;
};

} // namespace kestrun::win32
