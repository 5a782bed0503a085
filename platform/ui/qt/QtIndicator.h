// A check box the user cannot change: an indicator of state, such as the main window's
// "Connected". It stays readable (not greyed out), takes the focus so a screen reader can reach
// it, and tells assistive technology of each change as any check box does.
#pragma once

#include <QCheckBox>

class CQtIndicator final : public QCheckBox {
public:
    CQtIndicator(const QString& text, QWidget* parent);

protected:
    // A click or the space bar changes nothing.
    void nextCheckState() override {}
    // The box drawn in the window's text colour, so that both states stand out from the
    // background as clearly as the label does.
    void paintEvent(QPaintEvent* event) override;
};
