// The page container: shows exactly one page at a time, without tabs
#pragma once

#include <QStackedWidget>

namespace kestrun::ui {

class Notebook : public QStackedWidget
{
    Q_OBJECT

public:
    using QStackedWidget::QStackedWidget;

    // Shows the page at index. An index outside the list, or that of the page already shown, changes nothing.
    void setActivePage(int index);
    int activePage() const;
    // Shows the page after the current one; ignored on the last page.
    void advance();
    // Shows the last page.
    void showLastPage();
};

} // namespace kestrun::ui
