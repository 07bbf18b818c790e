// The list of fixed drives
#include "ui/DriveComboBox.h"

#include "core/platform/Drives.h"
#include "wizard/DriveChoice.h"

#include <QFileIconProvider>
#include <cctype>

namespace kestrun::ui {

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setIconSize(QSize(16, 16));
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Drive);
    for (const platform::Drive& drive : platform::fixedDrives()) {
        const QString name = QStringLiteral("%1: (%2)").arg(QChar(drive.letter), QString::fromStdString(drive.root));
        addItem(icon, name, QChar(drive.letter));
    }
    setCurrentIndex(count() > 0 ? 0 : -1);
    setDrive(wizard::initialDrive(platform::fixedDrives(), platform::currentDriveLetter()));
}

char DriveComboBox::Drive() const
{
    if (currentIndex() < 0)
        return 0;
    return static_cast<char>(std::toupper(currentData().toChar().toLatin1()));
}

void DriveComboBox::setDrive(char letter)
{
    const int index = findData(QChar(static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))));
    if (index >= 0)
        setCurrentIndex(index);
}

} // namespace kestrun::ui
