/*
 * Asks one address for a hub's identity and settles which pairing code a monitor shows next; the
 * functions keep no state, so a monitor passes in what it shows now and takes the result back.
 */
#include "install/installedhub.h"

#include "connection/hubapiclient.h"
#include "platform/cancellation.h"

namespace InstalledHub {

QCoro::Task<std::optional<HubInfo>> identityAt(QString host, int port, double timeoutSeconds, QPointer<QObject> context)
{
    if (!context)
        throw OperationCancelled{};
    const std::optional<QUrl> base = host.isEmpty() ? std::nullopt : HubAPIClient::makeBaseURL(host, port);
    if (!base)
        co_return std::nullopt;
    const HubAPIClient client = HubAPIClient(*base, std::nullopt, timeoutSeconds).boundTo(context.data());
    try {
        QCoro::Task<HubInfo> asking = client.hubInfo();
        co_return co_await std::move(asking);
    } catch (...) {
        // Cancellation has to leave as an exception: swallowed here, it would look like an address
        // without a hub.
        rethrowIfCancelled(std::current_exception());
        // No answer, a refusal or an answer that is not a hub's identity: no hub here for this computer.
    }
    co_return std::nullopt;
}

PairingCodeShown afterRead(const PairingCodeReader::Outcome &read, const PairingCodeShown &shown,
                           const std::optional<QString> &loggedCode)
{
    if (read.code)
        return {read.code, std::nullopt};
    PairingCodeShown after = shown;
    if (!after.code)
        after.code = loggedCode;
    // Without a code the problem is overwritten even when the read brings none, so an old
    // paragraph is cleared.
    if (!after.code)
        after.problem = read.problem;
    return after;
}

QString firstHost(std::initializer_list<std::optional<QString>> hosts)
{
    for (const std::optional<QString> &host : hosts) {
        if (host && !host->isEmpty())
            return *host;
    }
    return {};
}

} // namespace InstalledHub
