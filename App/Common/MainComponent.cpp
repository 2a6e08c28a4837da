/*
 * Ties the window's controls to the update session: button clicks become session steps, and the
 * session's callbacks redraw the screen from its current facts.
 */
#include "MainComponent.h"

#include "ImageLoader.h"
#include "TxtLoader.h"

MainComponent::MainComponent()
{
    TxtLoader::createInstance();
    ImageLoader::createInstance();
    createControls();
    setSize(initialWidth, initialHeight);
}

MainComponent::~MainComponent()
{
    // The loaders hand out pointers and references to what they own, so the controls go first.
    deleteControls();
    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}

void MainComponent::buttonClicked(juce::Button* button)
{
    if (button == m_pOkButton.get())
    {
        if (m_session.sequence() == SEQ_SELECT_LANGUAGE)
        {
            TxtLoader* texts = TxtLoader::getInstance();
            const int selectedId = m_pLangCombo->getSelectedId();
            // The combo box reports 0 when nothing is selected, so an id is the language index
            // plus one: id 3 sets index 2, German.
            if (selectedId > 0 && static_cast<unsigned int>(selectedId - 1) != texts->getLocale())
                texts->setLocale(static_cast<unsigned int>(selectedId - 1));
        }
        // Comes after the language change, so that a screen rebuilt by this step reads the new
        // texts.
        m_session.proceed();
    }
    else if (button == m_pCancelButton.get())
    {
        m_session.quit();
    }
}

void MainComponent::sessionChanged()
{
    if (m_session.sequence() == SEQ_UPDATING)
        m_progressRelay.start();
    else
        m_progressRelay.stop();
    rebuildScreen();
}

void MainComponent::openFailureChanged()
{
    // Only the not-connected screen says why the plugged-in controller is not held.
    if (m_session.sequence() == SEQ_NOT_CONNECTED)
        rebuildScreen();
}

void MainComponent::rebuildScreen()
{
    showScreen(m_session.facts());
}
