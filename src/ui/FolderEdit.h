// A folder field with completion, drop and a browse button (GegevensLocatie on the Data page)
#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace kestrun::ui {

// A one-line edit with a browse button at its right end. Typing is offered the names of existing folders;
// a dropped folder puts its path, a dropped file the path of its folder; the browse button opens the folder
// dialog on the folder named in the edit when that exists and puts the chosen folder's path in the edit.
class FolderEdit : public QWidget
{
    Q_OBJECT

public:
    explicit FolderEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* edit() const;
    QToolButton* browseButton() const;

    // The folder dialog; a test replaces it. Given the native start folder, returns the chosen native folder
    // or an empty text when the user cancelled.
    std::function<QString(QWidget* parent, const QString& start)> browseDialog;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void browse();
    void takeNativeFolder(const QString& nativeFolder);

    QLineEdit* m_edit;
    QToolButton* m_browse;
};

} // namespace kestrun::ui
