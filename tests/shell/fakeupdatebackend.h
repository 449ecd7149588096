/*
 * Keeps the update settings in public fields, so a test can set an answer beforehand or read back
 * what was stored. Writing a field directly emits nothing; the two setters also emit
 * valuesChanged.
 */
#pragma once

// An update engine that does what it is told and counts what it was asked.

#include "shell/updatebackend.h"

class FakeUpdateBackend : public UpdateBackend
{
public:
    void start() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    bool canCheckForUpdates() const override { return canCheck; }
    bool checksAutomatically() const override { return checksAuto; }
    // The signal goes out even when the value stays the same.
    void setChecksAutomatically(bool on) override
    {
        checksAuto = on;
        emit valuesChanged();
    }
    bool downloadsAutomatically() const override { return downloadsAuto; }
    void setDownloadsAutomatically(bool on) override
    {
        downloadsAuto = on;
        emit valuesChanged();
    }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return lastCheck; }

    int starts = 0;
    int checks = 0;
    bool canCheck = true;
    bool checksAuto = true;
    bool downloadsAuto = false;
    std::optional<QDateTime> lastCheck;
};

