#include "MainWindow.h"

#include "MainComponent.h"

MainWindow::MainWindow() : juce::ResizableWindow(initialTitle, false)
{
    mainComponent = new MainComponent();
    setContentOwned(mainComponent, true);
    // The framework's own frame is thinner than ours; size the window for ours.
    centreWithSize(mainComponent->getWidth() + 2 * frameBorder,
                   mainComponent->getHeight() + 2 * frameBorder);
    setAlwaysOnTop(true);
    // The keyboard focus belongs to the content, which gives it to the screen's buttons.
    setWantsKeyboardFocus(false);
    // On the desktop once everything is set: the title bar, taken by a window already there,
    // would make its native window again.
    setUsingNativeTitleBar(true);
    setVisible(true);
    addToDesktop();
}

bool MainWindow::isUpdating() const
{
    return mainComponent->getSequence() == SEQ_UPDATING;
}
