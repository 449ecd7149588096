/*
 * Carries the hub's Zigbee and radio state between JSON and records, and decides when the radio
 * needs the user's attention. The small records nest: a status frame holds the Zigbee status and
 * the radio, which in turn hold the problem, the joining window, the stand-down and the pressure.
 * Reading and writing are separate lists of the same keys, so a field added to one must be added
 * to the other.
 */
#include "records/status.h"

using namespace Qt::StringLiterals;

HubZigbeeProblem HubZigbeeProblem::decodeJson(json::Reader &r)
{
    HubZigbeeProblem p;
    r.required("kind"_L1, p.kind);
    r.required("summary"_L1, p.summary);
    r.optional("detail"_L1, p.detail);
    return p;
}

void HubZigbeeProblem::encodeJson(json::Writer &w) const
{
    w.put("kind"_L1, kind);
    w.put("summary"_L1, summary);
    w.put("detail"_L1, detail);
}

HubPermitJoin HubPermitJoin::decodeJson(json::Reader &r)
{
    HubPermitJoin p;
    r.required("active"_L1, p.active);
    r.required("remainingSeconds"_L1, p.remainingSeconds);
    return p;
}

void HubPermitJoin::encodeJson(json::Writer &w) const
{
    w.put("active"_L1, active);
    w.put("remainingSeconds"_L1, remainingSeconds);
}

HubZigbeeStatus HubZigbeeStatus::decodeJson(json::Reader &r)
{
    HubZigbeeStatus s;
    r.required("enabled"_L1, s.enabled);
    r.required("connected"_L1, s.connected);
    // Both nested records stay unset when absent, so code using them must test for presence before
    // reaching into them.
    r.optional("problem"_L1, s.problem);
    r.optional("permitJoin"_L1, s.permitJoin);
    return s;
}

void HubZigbeeStatus::encodeJson(json::Writer &w) const
{
    w.put("enabled"_L1, enabled);
    w.put("connected"_L1, connected);
    w.put("problem"_L1, problem);
    w.put("permitJoin"_L1, permitJoin);
}

HubRadioStandDown HubRadioStandDown::decodeJson(json::Reader &r)
{
    HubRadioStandDown s;
    // With no required key, an empty object still gives a present stand-down whose fields are all
    // unset. needsAttention() then finds nothing held off, because it reads unset flags as false.
    r.optional("at"_L1, s.at);
    r.optional("reason"_L1, s.reason);
    r.optional("detail"_L1, s.detail);
    r.optional("count"_L1, s.count);
    r.optional("acknowledged"_L1, s.acknowledged);
    r.optional("suspended"_L1, s.suspended);
    r.optional("willRetry"_L1, s.willRetry);
    return s;
}

void HubRadioStandDown::encodeJson(json::Writer &w) const
{
    w.put("at"_L1, at);
    w.put("reason"_L1, reason);
    w.put("detail"_L1, detail);
    w.put("count"_L1, count);
    w.put("acknowledged"_L1, acknowledged);
    w.put("suspended"_L1, suspended);
    w.put("willRetry"_L1, willRetry);
}

HubRadioPressure HubRadioPressure::decodeJson(json::Reader &r)
{
    HubRadioPressure p;
    r.optional("since"_L1, p.since);
    r.optional("detail"_L1, p.detail);
    r.optional("willStandDown"_L1, p.willStandDown);
    return p;
}

void HubRadioPressure::encodeJson(json::Writer &w) const
{
    w.put("since"_L1, since);
    w.put("detail"_L1, detail);
    w.put("willStandDown"_L1, willStandDown);
}

bool HubRadio::needsAttention() const
{
    // The presence test comes first because reaching into an empty optional is undefined
    // behaviour. With suspended true and acknowledged absent this is true; once acknowledged is
    // true it turns false.
    const bool heldOff = standDown && standDown->suspended.value_or(false) && !standDown->acknowledged.value_or(false);
    const bool aboutTo = pressure && pressure->willStandDown.value_or(false);
    // Either reason is enough, so acknowledging a stand-down does not silence pressure that has
    // willStandDown set.
    return heldOff || aboutTo;
}

HubRadio HubRadio::decodeJson(json::Reader &r)
{
    HubRadio radio;
    r.required("budget"_L1, radio.budget);
    r.required("mode"_L1, radio.mode);
    r.required("matter"_L1, radio.matter);
    r.required("canRunBoth"_L1, radio.canRunBoth);
    // The list of modes may be absent even though the current mode is required.
    r.optional("modes"_L1, radio.modes);
    r.optional("standDown"_L1, radio.standDown);
    r.optional("pressure"_L1, radio.pressure);
    return radio;
}

void HubRadio::encodeJson(json::Writer &w) const
{
    w.put("budget"_L1, budget);
    w.put("mode"_L1, mode);
    w.put("matter"_L1, matter);
    w.put("canRunBoth"_L1, canRunBoth);
    w.put("modes"_L1, modes);
    w.put("standDown"_L1, standDown);
    w.put("pressure"_L1, pressure);
}

HubStatusFrame HubStatusFrame::decodeJson(json::Reader &r)
{
    HubStatusFrame f;
    // A frame may bring one half without the other, and an unset half means only that this frame
    // did not carry it.
    r.optional("zigbee"_L1, f.zigbee);
    r.optional("radio"_L1, f.radio);
    return f;
}

void HubStatusFrame::encodeJson(json::Writer &w) const
{
    // No "type" key is put here, so decoding a frame and encoding it again does not bring that key
    // back.
    w.put("zigbee"_L1, zigbee);
    w.put("radio"_L1, radio);
}
