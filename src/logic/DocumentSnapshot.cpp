/*
 * Turns the JSON of a page snapshot into a TDocumentSnapshot tree. ReadDocument fills one document
 * from its object and recurses into its frames, counting depth. SnapshotFromJson parses raw bytes
 * first and reports why they were refused; SnapshotFromObject starts from an already parsed
 * object.
 */
#include "logic/DocumentSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// A frame deeper than this, with everything under it, is dropped, which bounds recursion however
// deeply the JSON nests.
constexpr int kMaxDepth = 64;  // frames nest no deeper than this in any real page

QStringList Strings(const QJsonArray& array) {
    QStringList out;
    for (const auto& v : array) {
        // Non-string entries become empty strings rather than being skipped, so the count is kept.
        out << v.toString();
    }
    return out;
}

// The player's parameters of an element; the others, and overlong values, are left out.
TMovieParameters Parameters(const QJsonObject& json) {
    constexpr int kMostValueChars = 64 * 1024;
    TMovieParameters parameters;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString value = it.value().toString();
        // Keys IsPlayerParameter rejects, and values over 65536 characters, are dropped. A
        // non-string value reads as empty and is kept if its key is accepted.
        if (IsPlayerParameter(it.key()) && value.size() <= kMostValueChars) {
            parameters.insert(it.key(), value);
        }
    }
    return parameters;
}

bool ReadDocument(const QJsonObject& json, int depth, TDocumentSnapshot* doc) {
    // Only a string url is required; every other key may be missing or mistyped and simply reads
    // as empty.
    if (depth > kMaxDepth || !json.value("url").isString()) {
        return false;
    }
    doc->url = json.value("url").toString();
    doc->base = json.value("base").toString();
    for (const auto& v : json.value("objects").toArray()) {
        const QJsonObject o = v.toObject();
        doc->objects.push_back({o.value("codeBase").toString(), o.value("classId").toString(),
                                o.value("type").toString(), o.value("movie").toString(),
                                Parameters(o.value("params").toObject())});
    }
    doc->embeds = Strings(json.value("embeds").toArray());
    for (const auto& v : json.value("embedParams").toArray()) {
        doc->embedParameters.push_back(Parameters(v.toObject()));
    }
    doc->scripts = Strings(json.value("scripts").toArray());
    doc->links = Strings(json.value("links").toArray());
    doc->scriptSources = Strings(json.value("scriptSources").toArray());
    doc->handlers = Strings(json.value("handlers").toArray());
    doc->embedLike = Strings(json.value("embedLike").toArray());
    doc->flashEmbeds = Strings(json.value("flashEmbeds").toArray());
    doc->flashVars = Strings(json.value("flashVars").toArray());
    doc->dataValues = Strings(json.value("dataValues").toArray());
    for (const auto& v : json.value("frames").toArray()) {
        TDocumentSnapshot frame;
        // A frame that fails (no url, or too deep) is left out while its siblings are kept, and
        // the parent still succeeds.
        if (ReadDocument(v.toObject(), depth + 1, &frame)) {
            doc->frames.push_back(std::move(frame));
        }
    }
    return true;
}
}  // namespace

std::optional<TDocumentSnapshot> SnapshotFromObject(const QJsonObject& json) {
    TDocumentSnapshot doc;
    if (!ReadDocument(json, 0, &doc)) {
        return std::nullopt;
    }
    return doc;
}

std::optional<TDocumentSnapshot> SnapshotFromJson(const QByteArray& json, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &parseError);
    TDocumentSnapshot doc;
    // isNull marks a parse error. A valid array, or an object without a url, gets the generic
    // message instead.
    if (parsed.isNull() || !parsed.isObject() || !ReadDocument(parsed.object(), 0, &doc)) {
        if (error) {
            *error = parsed.isNull() ? parseError.errorString() : QString("not a page snapshot");
        }
        return std::nullopt;
    }
    return doc;
}
