#include "MainWindow.h"

#include "MainComponent.h"

MainWindow::MainWindow() : juce::ResizableWindow(initialTitle, true)
{
    mainComponent = new MainComponent();
    setContentOwned(mainComponent, true);
    // The framework's own frame is thinner than ours; size the window for ours.
    centreWithSize(mainComponent->getWidth() + 2 * frameBorder,
                   mainComponent->getHeight() + 2 * frameBorder);
    setAlwaysOnTop(true);
    // The keyboard focus belongs to the content, which gives it to the screen's buttons.
    setWantsKeyboardFocus(false);
    setVisible(true);
    setUsingNativeTitleBar(true);
}

bool MainWindow::holdQuit()
{
    return mainComponent->session().holdQuit();
}

void MainWindow::awaitTransferEnd()
{
    mainComponent->session().awaitTransferEnd();
}
