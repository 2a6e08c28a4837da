#include "MainWindow.h"

#include "MainComponent.h"

MainWindow::MainWindow() : juce::ResizableWindow(initialTitle, true)
{
    mainComponent = new MainComponent();
    setContentOwned(mainComponent, true);
    centreWithSize(getWidth(), getHeight());
    setAlwaysOnTop(true);
    setVisible(true);
    setUsingNativeTitleBar(true);
}
