/*
 * Publishes its members as the shared instances once all are built.
 */
#include "design/designobjects.h"

DesignObjects::DesignObjects(DesktopSettings::Options options)
    : m_settings(std::move(options))
    , m_palette(&m_settings)
    , m_motion(&m_settings)
    , m_elevation(&m_palette)
{
    DesktopSettings::setShared(&m_settings);
    Palette::setShared(&m_palette);
    Motion::setShared(&m_motion);
    Elevation::setShared(&m_elevation);
}

DesignObjects::~DesignObjects()
{
    // Runs before the members are destroyed, so the shared pointers are cleared while their
    // objects still exist.
    Elevation::setShared(nullptr);
    Motion::setShared(nullptr);
    Palette::setShared(nullptr);
    DesktopSettings::setShared(nullptr);
}
