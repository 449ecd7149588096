#pragma once

// The design module's shared objects for one application: the desktop's settings, and the
// palette, motion and elevation that follow them. The app makes one in main before its QML
// engine; while it lives, the QML singletons (CorvelPalette, Motion, Elevation) and C++ callers
// of the `instance()` functions get these objects.

#include "design/desktopsettings.h"
#include "design/elevation.h"
#include "design/motion.h"
#include "design/palette.h"

class DesignObjects
{
public:
    explicit DesignObjects(DesktopSettings::Options options = DesktopSettings::optionsFromEnvironment());
    ~DesignObjects();
    DesignObjects(const DesignObjects &) = delete;
    DesignObjects &operator=(const DesignObjects &) = delete;

    DesktopSettings &settings() { return m_settings; }
    Palette &palette() { return m_palette; }
    Motion &motion() { return m_motion; }
    Elevation &elevation() { return m_elevation; }

private:
    DesktopSettings m_settings;
    Palette m_palette;
    Motion m_motion;
    Elevation m_elevation;
};
