#pragma once

#include "Table.h"

#include <juce_graphics/juce_graphics.h>

// Decodes the embedded images once and hands them out by index. A singleton; message
// thread only.
class ImageLoader
{
public:
    static constexpr int imageCount = ::imageCount; // the entries of the image table

    static void createInstance();
    static ImageLoader* getInstance();
    static void releaseInstance();

    virtual ~ImageLoader();

    // Null for an index out of range or an image that could not be decoded.
    juce::Image* getImage(unsigned int index);
    // Decodes entry `index` of the image table into *out (null when it cannot be read).
    static void Load(unsigned int index, juce::Image** out);
    // Decodes *length bytes at *data into *out (null when they cannot be read).
    static void Load(const char* const* data, const int* length, juce::Image** out);

private:
    ImageLoader();

    static ImageLoader* m_pinstance;
    juce::Image* m_image[imageCount] = {};
};
