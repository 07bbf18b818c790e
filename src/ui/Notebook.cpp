// The page container
#include "ui/Notebook.h"

namespace kestrun::ui {

// Steps between pages behind a single range check, so moving on from the last page changes
// nothing.
void Notebook::setActivePage(int index)
{
    if (index < 0 || index >= count() || index == currentIndex())
        return;
    setCurrentIndex(index);
}

int Notebook::activePage() const
{
    return currentIndex();
}

void Notebook::advance()
{
    setActivePage(currentIndex() + 1);
}

void Notebook::showLastPage()
{
    // An empty container gives -1, which is refused.
    setActivePage(count() - 1);
}

} // namespace kestrun::ui
