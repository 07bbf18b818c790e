// The list of fixed drives (InstallDrive on the Locatie page)
#pragma once

#include <QComboBox>

namespace kestrun::ui {

// A drop-down of the fixed drives in letter order, each with the drive icon and the drive's name. When first
// filled it selects the drive of the current folder if listed, else the first drive.
class DriveComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The upper-case letter of the selected drive, or 0 when the list is empty.
    char Drive() const;
    // Selects the drive with this letter; changes nothing when it is not listed.
    void setDrive(char letter);
};

} // namespace kestrun::ui
