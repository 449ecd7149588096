/*
 * Reads and writes the schema library's records as JSON and builds the texts shown or used as file
 * names for them. A decodeJson() fills a fresh record key by key, and its encodeJson() puts the
 * same keys in the same order, so a new or renamed field must be changed in both. The display name
 * and the export name share one fallback, the start of the hash, but only the export name has
 * characters replaced.
 */
#include "records/schemas.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kHashCharacters = 12;

// One character of the hub's text that may not stand in a file name as it is.
bool breaksFileName(QChar c)
{
    if (c == u'/' || c == u'\\' || c == u':' || c == u' ')
        return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString HubMappingEntry::displayName() const
{
    // A vendor or model sent as an empty string counts as missing here: vendor "" with model "X1"
    // gives "X1", without a leading space.
    const bool hasVendor = records::isSet(vendor);
    const bool hasModel = records::isSet(model);
    if (hasVendor && hasModel)
        return *vendor + u' ' + *model;
    if (hasModel)
        return *model;
    if (hasVendor)
        return *vendor;
    return records::leadingCharacters(exposesHash, kHashCharacters);
}

QString HubMappingEntry::exportFileName() const
{
    QStringList parts;
    if (records::isSet(vendor))
        parts << *vendor;
    if (records::isSet(model))
        parts << *model;
    QString stem = parts.isEmpty() ? records::leadingCharacters(exposesHash, kHashCharacters) : parts.join(u'-');
    // Runs after the parts are joined, so the hash prefix is covered too. Each character is
    // replaced one for one: vendor "Acme" and model "Plug 2/B" give
    // "vantory-mapping-Acme-Plug-2-B.json".
    for (QChar &c : stem) {
        if (breaksFileName(c))
            c = u'-';
    }
    return u"vantory-mapping-"_s + stem + u".json"_s;
}

HubMappingEntry HubMappingEntry::decodeJson(json::Reader &r)
{
    HubMappingEntry e;
    r.required("adapter"_L1, e.adapter);
    r.required("exposesHash"_L1, e.exposesHash);
    r.optional("vendor"_L1, e.vendor);
    r.optional("model"_L1, e.model);
    r.required("status"_L1, e.status);
    r.required("source"_L1, e.source);
    // Stays unset when the key is absent, which equality tells apart from an empty list;
    // problemList() hides that difference.
    r.optional("problems"_L1, e.problems);
    r.required("endpoints"_L1, e.endpoints);
    r.required("deviceIds"_L1, e.deviceIds);
    r.required("createdAt"_L1, e.createdAt);
    r.optional("updatedAt"_L1, e.updatedAt);
    return e;
}

void HubMappingEntry::encodeJson(json::Writer &w) const
{
    w.put("adapter"_L1, adapter);
    w.put("exposesHash"_L1, exposesHash);
    w.put("vendor"_L1, vendor);
    w.put("model"_L1, model);
    w.put("status"_L1, status);
    w.put("source"_L1, source);
    w.put("problems"_L1, problems);
    w.put("endpoints"_L1, endpoints);
    w.put("deviceIds"_L1, deviceIds);
    w.put("createdAt"_L1, createdAt);
    w.put("updatedAt"_L1, updatedAt);
}

HubMappingImport HubMappingImport::decodeJson(json::Reader &r)
{
    HubMappingImport i;
    r.required("ok"_L1, i.ok);
    r.required("exposesHash"_L1, i.exposesHash);
    r.required("hashMismatch"_L1, i.hashMismatch);
    r.required("appliedTo"_L1, i.appliedTo);
    return i;
}

void HubMappingImport::encodeJson(json::Writer &w) const
{
    w.put("ok"_L1, ok);
    w.put("exposesHash"_L1, exposesHash);
    w.put("hashMismatch"_L1, hashMismatch);
    w.put("appliedTo"_L1, appliedTo);
}

QString HubMappingRejection::problemsText() const
{
    // mid() stops at the end of the list, so fewer than three problems are all joined and an empty
    // list gives an empty string.
    return problems.mid(0, 3).join(u"; "_s);
}

HubMappingRejection HubMappingRejection::decodeJson(json::Reader &r)
{
    HubMappingRejection x;
    r.required("error"_L1, x.error);
    // Required here, unlike the optional list of the same name in HubMappingEntry.
    r.required("problems"_L1, x.problems);
    return x;
}

void HubMappingRejection::encodeJson(json::Writer &w) const
{
    w.put("error"_L1, error);
    w.put("problems"_L1, problems);
}

HubMappingRepair HubMappingRepair::decodeJson(json::Reader &r)
{
    HubMappingRepair x;
    r.required("ok"_L1, x.ok);
    r.required("exposesHash"_L1, x.exposesHash);
    r.required("appliedTo"_L1, x.appliedTo);
    return x;
}

void HubMappingRepair::encodeJson(json::Writer &w) const
{
    w.put("ok"_L1, ok);
    w.put("exposesHash"_L1, exposesHash);
    w.put("appliedTo"_L1, appliedTo);
}
