#ifndef SETTINGSSCROLLAREA_H
#define SETTINGSSCROLLAREA_H

#include <QScrollArea>

// The scrolling area of the receipt settings. The keys that move through the settings scroll
// them only as far as the control they reach needs: a control wider or higher than the view
// (the tab bar) is shown from its start, not centred, so that what stands at the settings'
// start (the receipt type) stays in view. Once the keys leave the settings for another control
// of the same window, the settings go back to their start.
class SettingsScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsScrollArea(QWidget *parent = nullptr);

    // Both scroll bars at their start.
    void showStart();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void followFocus(QWidget *old, QWidget *now);
    // Scrolls as little as the control needs to be in view.
    void showControl(const QWidget *control);
};

#endif // SETTINGSSCROLLAREA_H
