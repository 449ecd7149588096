#pragma once

// Whether Corvel may reach machines on the local network, as the screens read it.
//
// Some desktop systems ask the user once before an app may talk to its own local network. Linux
// has no such permission: the standing is always `clear`, no request is ever made and nothing is
// probed. The type still carries the whole shape (standing, the one-time ask and whether the user
// has asked) so that the pages explaining a refusal exist and can be driven through
// FakeLocalNetworkAccess, whose standing is set by hand.
//
// Lives on the main thread for the whole run of the app; the app shell creates one at launch.

#include <QObject>

class LocalNetworkAccess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Standing standing READ standing NOTIFY standingChanged)
    Q_PROPERTY(bool hasAsked READ hasAsked NOTIFY hasAskedChanged)
    Q_PROPERTY(bool isRequired READ isRequired CONSTANT)
public:
    // The last answer to the request; on Linux it is never asked, so it stays `unknown`.
    enum class Permission { unknown, granted, denied };
    Q_ENUM(Permission)
    // What the screens do about it: explain and offer the request, wait for the answer, explain a
    // refusal, or go ahead with discovery (only `clear` lets discovery start).
    enum class Standing { unexplained, asking, refused, clear };
    Q_ENUM(Standing)

    // Reads whether the user has asked from the settings key "corvel.localNetworkAsked".
    explicit LocalNetworkAccess(QObject *parent = nullptr);

    // The system asks for local-network access: never on Linux.
    virtual bool isRequired() const { return false; }
    // Where no permission is required the standing is `clear`, whatever else is recorded.
    virtual Standing standing() const;
    // The user has started the request from the explaining panel; kept across runs.
    bool hasAsked() const { return m_hasAsked; }

    // The panel's button. Acts only where a permission is required and the user has not asked
    // yet, so on Linux it changes nothing.
    Q_INVOKABLE virtual void ask();

    static constexpr const char *askedSettingsKey = "corvel.localNetworkAsked";

signals:
    void standingChanged();
    void hasAskedChanged();

protected:
    // Records that the user has asked, in memory and in the settings.
    void recordAsked();

private:
    bool m_hasAsked = false;
};

using LocalNetworkPermission = LocalNetworkAccess::Permission;

// A stand-in for pages and tests: the standing is whatever was set last (starting `clear`), and
// ask() only counts and signals the request.
class FakeLocalNetworkAccess : public LocalNetworkAccess
{
    Q_OBJECT
public:
    explicit FakeLocalNetworkAccess(QObject *parent = nullptr);

    bool isRequired() const override { return true; }
    Standing standing() const override { return m_standing; }
    void ask() override;

    // Publishes standingChanged only when the standing changes.
    void setStanding(Standing standing);
    int askCount() const { return m_askCount; }

signals:
    void asked();

private:
    Standing m_standing = Standing::clear;
    int m_askCount = 0;
};
