// The bottom panel of the wizard: button-face colour with an etched line along its top edge
#pragma once

#include <QFrame>

namespace kestrun::ui {

class SpeedBar : public QFrame
{
    Q_OBJECT

public:
    explicit SpeedBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestrun::ui
