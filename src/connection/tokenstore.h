#pragma once

// The bearer tokens of claimed hubs, kept in the desktop's secret store (the Secret Service,
// or KWallet on Plasma) through QtKeychain: one item per hub, service
// "com.morvath.vantory-corvel.hub", key the hub id, data the token's UTF-8 bytes.
//
// There is no plain-text fallback: when no secret store answers, writes fail with a sentence
// that says so and reads give nothing. Every operation is a coroutine awaited on the main
// thread; QtKeychain runs the jobs one after another in the order they were started, so a read
// started after a write sees that write. An operation touches the TokenStore only before its
// first wait, so the store that started it may be destroyed while the keyring answers. Tokens are
// never logged.
//
// A write never waits without end. When a Secret Service runs on the session bus, the write first
// makes sure it can store without asking anyone: it has a login keyring (its default collection)
// and that keyring is unlocked. A keyring with no login keyring yet is not asked to make one (that
// asks for a new password in a window that may be nobody's to see): the write fails at once with a
// sentence. A locked one is asked to unlock, which shows its password window; when nobody answers
// it in time, the write fails with a sentence and leaves the window up (answered later, the next
// write finds the keyring unlocked). A keyring that does not answer at all fails the write after
// the answer time-out. Either way the caller still holds the token and may write again once the
// keyring is ready.

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class TokenStore
{
public:
    static constexpr auto kService = "com.morvath.vantory-corvel.hub";

    // How one keyring operation ended.
    struct Result
    {
        enum class Kind {
            Done,
            NotFound,  // no item for that hub
            NoService, // no secret store answered
            Denied,    // the keyring is locked and stayed locked, or refused access
            Failed,    // anything else; `detail` has the keyring's own words
            NoAnswer,        // the keyring did not answer in time
            NoLoginKeyring,  // the keyring has no login keyring (no default collection) yet
            PromptUnanswered // the keyring asked to be unlocked and nobody answered in time
        };
        Kind kind = Kind::Done;
        QString detail;

        bool ok() const { return kind == Kind::Done; }
        // The sentence for a token that could not be saved: what went wrong and what to do.
        QString saveSentence() const;
        // The sentence for a token that could not be removed.
        QString removeSentence() const;
    };

    // How long a write waits for the keyring.
    struct Timing
    {
        // Each answer of the keyring: a question over the session bus, the save itself.
        std::chrono::milliseconds answer{5000};
        // The keyring's window that asks for the login keyring's password to be answered.
        std::chrono::milliseconds prompt{10000};
    };

    explicit TokenStore(QString service = QString::fromLatin1(kService)) : m_service(std::move(service)) { }
    TokenStore(QString service, Timing timing) : m_service(std::move(service)), m_timing(timing) { }

    QString service() const { return m_service; }

    // Replaces the hub's token (there is at most one item per hub id).
    QCoro::Task<Result> write(QString hubID, QString token) const;
    // The hub's token; nothing when there is no item, the keyring cannot be read, or the stored
    // bytes are not valid UTF-8.
    QCoro::Task<std::optional<QString>> read(QString hubID) const;
    // Deletes the hub's item. An item that was not there counts as removed.
    QCoro::Task<Result> remove(QString hubID) const;

private:
    QString m_service;
    Timing m_timing;
};
