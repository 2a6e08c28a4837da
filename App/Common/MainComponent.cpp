#include "MainComponent.h"

#include "ExecutableFile.h"
#include "ImageLoader.h"
#include "TxtLoader.h"
#include "UpdateFiles.h"

MainComponent::MainComponent() : juce::Thread("MainComponent")
{
    TxtLoader::createInstance();
    ImageLoader::createInstance();
    createControls();

    const juce::File updateFolder = getExecutableFile().getParentDirectory();
    const UpdateFiles::Selection selection = UpdateFiles::selectModel(updateFolder);
    if (!UpdateFiles::anyFilePresent(updateFolder))
        m_folderWithoutUpdateFiles = updateFolder;
    m_model = selection.model;
    m_updateVersion = selection.updateVersion;
    for (int image = 0; image < UpdateFiles::imageCount; ++image)
    {
        m_recordCount[image] = selection.recordCount[image];
        m_validated[image] = selection.validated[image];
    }

    // Without a backend or a device HidCtrl simply reports no controller; the screens say so.
    m_pHidCtrl = std::make_unique<HidCtrl>();
    m_pHidCtrl->initialize(this, m_model);

    setSize(initialWidth, initialHeight);
}

MainComponent::~MainComponent()
{
    abortTransfer(); // the worker must be gone before the device controller
    deleteControls();
    m_pHidCtrl->finalize();
    m_pHidCtrl.reset();
    ImageLoader::releaseInstance();
    TxtLoader::releaseInstance();
}
