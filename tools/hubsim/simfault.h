#pragma once

// Scripted faults written as one line of text, for `hubsim --fault` and for tests:
//
//   [METHOD ]PATH=ACTION[,OPTION]...
//
// METHOD is GET (when left out), POST, PUT, PATCH or DELETE, in any letter case. PATH is the
// request's path without its query, with or without the leading "/" ("api/v1/devices"); it is
// matched exactly. The event stream's upgrade request is "GET api/v1/ws".
//
// ACTION:
//   STATUS[:CODE]  that HTTP status (100-599); an error status carries {"error":CODE}, with the
//                  code "simulated_fault" when none is given; 2xx carries {} (204: no body)
//   stall          never answers; the connection stays open until the client gives up
//   drop           closes the connection without an answer
//   not-http       answers with bytes that are not HTTP, then closes
//   malformed      200 with a JSON body cut off in the middle
//   empty          200 with an empty body
//   huge           200 with a 65 MiB JSON body, more than a client should take in
//   slow:MS        the route's own answer, MS milliseconds late
//
// OPTION:
//   times=N        only the next N requests (without it, every request)
//   delay=MS       waits MS milliseconds before acting
//   permission=P   adds "permission": P to a STATUS body (a refusal for a missing permission)
//   retry-after=S  adds the header "Retry-After: S"
//
// Several faults on one request take turns in the order given; one without times= stays. On the
// event stream's upgrade a fault acts at once (no delay, no stall) and the connection then closes.
//   GET api/v1/devices=503:busy,times=2
//   PATCH api/v1/api-keys/k-agent=403:not_your_key
//   DELETE api/v1/api-keys/k-agent=403:forbidden,permission=member.remove
//   api/v1/hub=stall

#include "hubsim.h"

#include <optional>

struct SimFault
{
    QByteArray method;
    QString path;
    SimScript script;

    // Reads one fault; on failure gives nothing and a sentence in `problem`.
    static std::optional<SimFault> parse(const QString &text, QString *problem = nullptr);
    // The syntax in a few lines, for --help.
    static QString syntax();

    void applyTo(HubSim &sim) const { sim.script(method, path, script); }
};
