#pragma once

// Records of the feedback path.

#include <QString>

#include <optional>

// The facts of the saved hub the main window shows, as a feedback report carries them.
struct FeedbackHub
{
    std::optional<QString> version;
    std::optional<QString> build;
    QString reachability; // "connecting", "reachable" or "out_of_reach"

    friend bool operator==(const FeedbackHub &, const FeedbackHub &) = default;
};
